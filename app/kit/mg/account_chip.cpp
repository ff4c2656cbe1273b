/*
 * Measures and paints a pressable chip with an avatar and one or two lines of text. Presses and
 * states come from MgInteractive; a change of state gives fill_ a new target, and paintEvent asks
 * it for the fill to draw. The colour choices are static functions of the palette and the states,
 * so the fill's target and the painted colours come from one set of rules.
 */
#include "app/kit/mg/account_chip.h"

#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kPaddingX = 8;
constexpr double kPaddingY = 6;
constexpr double kAvatar = 28;
constexpr double kAvatarRadius = 8;
constexpr double kFallbackIcon = 16;
constexpr double kGap = 8;
constexpr double kRadius = 6;

}  // namespace

MgAccountChip::MgAccountChip(QString name, std::optional<QString> subtitle,
                             std::function<void(QPoint)> onOpenMenu, QWidget* parent)
    : MgInteractive(parent),
      name_(std::move(name)),
      subtitle_(std::move(subtitle)),
      fill_(new MgStateFill(this)) {
  setButton(true);
  setLabelReplacesContent(true);
  setSemanticsLabel(subtitle_ ? name_ + QStringLiteral(", ") + *subtitle_ : name_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without a callback no press handler is set. With one, the anchor is worked out at the press,
  // so it follows the chip's position at that moment.
  if (onOpenMenu) {
    setOnPress([this, onOpenMenu = std::move(onOpenMenu)] { onOpenMenu(menuAnchor()); });
  }
}

void MgAccountChip::setAvatar(std::optional<QImage> avatar) {
  avatar_ = std::move(avatar);
  update();
}

void MgAccountChip::setFallbackIcon(QfIcons icon) {
  fallbackIcon_ = icon;
  update();
}

void MgAccountChip::setMenuEntries(std::vector<AppMenuEntry> entries) {
  menuEntries_ = std::move(entries);
  if (menuEntries_.empty()) {
    // A null handler takes away the menu of an earlier call.
    setOnContextMenu(nullptr);
    return;
  }
  setOnContextMenu([this](QPoint at) { MgContextMenu::show(this, menuEntries_, at); });
}

// No value means no fill. targetFill turns that into a default QfColor, so that fill_ is given a
// colour in either case.
std::optional<QfColor> MgAccountChip::fillFor(const QfPalette& palette, MgStates states) {
  if (MgFills::shown(states) & MgState::hovered) return palette.text().withAlpha(0.06);
  return std::nullopt;
}

QfColor MgAccountChip::nameColorFor(const QfPalette& palette, MgStates states) {
  return states & MgState::disabled ? palette.secondaryText() : palette.text();
}

QfColor MgAccountChip::fallbackIconColorFor(const QfPalette& palette, MgStates states) {
  return states & MgState::disabled ? palette.secondaryText() : palette.icon();
}

QPoint MgAccountChip::menuAnchor() const {
  if (!isVisible() || width() == 0) return QPoint(0, 0);
  // The y of height() lies one pixel past the last row, so a menu opened there starts directly
  // below the chip.
  return mapToGlobal(QPoint(0, height()));
}

// The wider of the two lines sets the width, rounded up so that the text is not cut for a fraction
// of a pixel: 100.4 px of text gives 16 + 28 + 8 + 100.4 = 152.4, so 153. The height is 28 + 12 =
// 40 with or without a subtitle.
QSize MgAccountChip::sizeHint() const {
  const QFontMetricsF nameMetrics(QfTypography::label13(this).toFont());
  double text = nameMetrics.horizontalAdvance(name_);
  if (subtitle_) {
    text = std::max(
        text,
        QFontMetricsF(QfTypography::secondary12(this).toFont()).horizontalAdvance(*subtitle_));
  }
  const double width = 2 * kPaddingX + kAvatar + kGap + text;
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(kAvatar + 2 * kPaddingY));
}

// Room for the avatar and its padding alone, 16 + 28 = 44 px; a layout may squeeze the text away
// entirely.
QSize MgAccountChip::minimumSizeHint() const {
  return QSize(static_cast<int>(2 * kPaddingX + kAvatar), sizeHint().height());
}

QfColor MgAccountChip::targetFill() const {
  return fillFor(QfPalette::of(this), states()).value_or(QfColor{});
}

void MgAccountChip::onStatesChanged(MgStates states) {
  fill_->moveTo(targetFill());
  MgInteractive::onStatesChanged(states);
}

void MgAccountChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const QRectF box = rect();
  const QfColor fill = fill_->painted(targetFill());
  if (fill.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(box, kRadius, kRadius);
  }
  const QRectF avatar(kPaddingX, box.center().y() - kAvatar / 2, kAvatar, kAvatar);
  if (avatar_ && !avatar_->isNull()) {
    // The clip is confined to this save and restore; left in place, it would cut off the text and
    // the focus ring painted later.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(avatar, kAvatarRadius, kAvatarRadius);
    painter.setClipPath(clip);
    painter.drawImage(avatar, *avatar_);
    painter.restore();
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.selectionFill().toQColor());
    painter.drawRoundedRect(avatar, kAvatarRadius, kAvatarRadius);
    paintQfIcon(painter, avatar, fallbackIcon_, kFallbackIcon,
                fallbackIconColorFor(palette, states()), this);
  }
  const double left = avatar.right() + kGap;
  // The text starts at 8 + 28 + 8 = 44, so a chip 200 px wide leaves it 200 - 8 - 44 = 148 px.
  const QRectF text(left, kPaddingY, box.width() - kPaddingX - left, box.height() - 2 * kPaddingY);
  const QfTextStyle nameStyle =
      QfTypography::label13(this).withColor(nameColorFor(palette, states())).withEllipsis();
  const QfTextStyle subtitleStyle = QfTypography::secondary12(this).withEllipsis();
  if (subtitle_) {
    const double nameLine = QFontMetricsF(nameStyle.toFont()).height();
    const double subLine = QFontMetricsF(subtitleStyle.toFont()).height();
    // The two lines are centred as one block. In a chip 40 px high, lines of 14 and 12 px start at
    // 20 - 13 = 7 and at 21.
    const double top = text.center().y() - (nameLine + subLine) / 2;
    drawStyledText(painter, QRectF(text.left(), top, text.width(), nameLine), name_, nameStyle);
    drawStyledText(painter, QRectF(text.left(), top + nameLine, text.width(), subLine), *subtitle_,
                   subtitleStyle);
  } else {
    drawStyledText(painter, text, name_, nameStyle);
  }
  // Painted last, so that neither the fill nor the avatar covers the ring.
  if (states() & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kRadius)).paint(painter, box);
  }
}

}  // namespace vellora::kit
