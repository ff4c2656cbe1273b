/*
 * Draws a one-line label with an optional icon, which behaves as a button once it has a press
 * handler. hasPress() decides the padding, the fill and the accessible role, so setOnTap() asks
 * for both a new layout and a repaint. State changes arrive in onStatesChanged(), which sends the
 * new fill to MgStateFill; paintEvent() then reads the blended colour back for the same
 * targetFill().
 */
#include "app/kit/mg/status_item.h"

#include "app/kit/mg/state_fill.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"

#include <QAccessibleEvent>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kItemIconSize = 16;
constexpr double kItemIconGap = 4;
constexpr double kItemRadius = 4;
constexpr double kLineHeight = 16;

}  // namespace

MgStatusItem::MgStatusItem(QString label, QWidget* parent)
    : MgInteractive(parent), label_(std::move(label)) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setLabelReplacesContent(true);
  fill_ = new MgStateFill(this);
  updateName();
}

void MgStatusItem::setLabel(QString label) {
  // Setting the same text again stops here, so it causes no layout and no announcement.
  if (label == label_) return;
  label_ = std::move(label);
  // The name has to be current before the NameChanged event below, since assistive technology may
  // answer that event by asking for it.
  updateName();
  updateGeometry();
  update();
  if (live_) {
    ++announcements_;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void MgStatusItem::setIcon(std::optional<QfIcons> icon) {
  icon_ = icon;
  updateGeometry();
  update();
}

void MgStatusItem::setOnTap(std::function<void()> onTap) {
  // Tested before the move on the next line, which leaves onTap in an unspecified state.
  setButton(static_cast<bool>(onTap));
  setOnPress(std::move(onTap));
  updateGeometry();
  update();
}

void MgStatusItem::setAccessibilityLabel(QString label) {
  accessibilityLabel_ = std::move(label);
  updateName();
}

void MgStatusItem::setTooltip(QString tooltip) {
  if (tooltip == tooltip_) return;
  tooltip_ = std::move(tooltip);
  // The tooltip object is created for the first non-empty text, relabelled while the text stays
  // non-empty and deleted when it becomes empty.
  if (tooltip_.isEmpty()) {
    delete tooltipObject_;
  } else if (tooltipObject_) {
    tooltipObject_->setLabel(tooltip_);
  } else {
    tooltipObject_ = new MgTooltip(this, tooltip_);
  }
}

void MgStatusItem::updateName() {
  // The explicit accessibility label wins; without one the visible label serves as the name.
  setSemanticsLabel(accessibilityLabel_.isEmpty() ? label_ : accessibilityLabel_);
}

QMarginsF MgStatusItem::padding() const {
  return hasPress() ? QMarginsF(4, 2, 4, 2) : QMarginsF();
}

QSize MgStatusItem::sizeHint() const {
  const QFontMetricsF metrics(QfTypography::body12(this).toFont());
  double width = tabularWidth(label_, metrics);
  if (icon_) width += kItemIconSize + kItemIconGap;
  const QMarginsF pad = padding();
  width += pad.left() + pad.right();
  // The row is 16 px high as plain text and 16 + 2 + 2 = 20 px with a press handler, whether or
  // not there is an icon.
  const double height = std::max(kLineHeight, kItemIconSize) + pad.top() + pad.bottom();
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize MgStatusItem::minimumSizeHint() const {
  // Room for the icon and an ellipsis; the label may shrink.
  const QMarginsF pad = padding();
  const int icon = icon_ ? static_cast<int>(kItemIconSize + kItemIconGap) : 0;
  // With an icon and a press handler this is 20 + 8 + 12 = 40 px wide; plain text without an icon
  // needs only 12.
  return QSize(icon + static_cast<int>(pad.left() + pad.right()) + 12, sizeHint().height());
}

QAccessible::Role MgStatusItem::accessibleRole() const {
  return hasPress() ? QAccessible::Button : QAccessible::StaticText;
}

QAccessible::State MgStatusItem::accessibleState() const {
  // Plain text is not a disabled control.
  QAccessible::State state = MgInteractive::accessibleState();
  if (!hasPress()) state.disabled = false;
  return state;
}

QfColor MgStatusItem::targetFill() const {
  const MgStates s = states();
  if (!hasPress()) return QfColor{};
  // Pressed is tested first because a control under a held mouse button is usually hovered too.
  if (s & MgState::pressed) return MgFills::pressed(this);
  if (s & MgState::hovered) return MgFills::hover(this);
  return QfColor{};
}

void MgStatusItem::onStatesChanged(MgStates states) {
  fill_->moveTo(targetFill());
  MgInteractive::onStatesChanged(states);
}

void MgStatusItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const QRectF box = rect();
  const MgStates s = states();
  if (hasPress()) {
    // The target is worked out again at each paint, so a new palette shows here even in the middle
    // of a fade.
    const QfColor shown = fill_->painted(targetFill());
    if (shown.a > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(shown.toQColor());
      painter.drawRoundedRect(box, kItemRadius, kItemRadius);
    }
  }
  const QRectF content = box.marginsRemoved(padding());
  double x = content.left();
  if (icon_) {
    paintQfIcon(painter,
                QRectF(x, content.center().y() - kItemIconSize / 2, kItemIconSize, kItemIconSize),
                *icon_, kItemIconSize, palette.icon(), this);
    x += kItemIconSize + kItemIconGap;
  }
  // The label gets what the icon leaves: the icon and its gap take 20 px from the start, and a
  // text too long for the rest is handed over with an ellipsis style.
  drawTabularLine(painter, QRectF(x, content.top(), content.right() - x, content.height()), label_,
                  QfTypography::body12(this).withEllipsis());
  // The ring is drawn last so that neither the fill nor the content covers it.
  if (s & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kItemRadius)).paint(painter, box);
  }
}

}  // namespace vellora::kit
