/*
 * Derives a button's colours from its kind, default flag and states, and fades the fill from one
 * look to the next. lookFor holds the colour rules. Changes of kind, default flag or states go
 * through followLook, which records where the fade starts and ends; paintEvent then mixes the two
 * by the transition's value. Only the fill fades: the label and the icon take their new colour at
 * once.
 */
#include "app/kit/mg/button.h"

#include "app/kit/qf/motion.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kButtonRadius = 6;
constexpr double kButtonPaddingX = 12;
constexpr double kIconSize = 16;
constexpr double kIconGap = 6;
constexpr int kMinWidth = 64;
constexpr int kMinHeight = 32;
constexpr int kFillMs = 120;

}  // namespace

QfColor MgButtonLook::shownFill() const {
  return overlay ? alphaBlend(*overlay, fill) : fill;
}

MgButton::MgButton(QString label, std::function<void()> onPress, MgButtonKind kind, QWidget* parent)
    : MgInteractive(parent),
      label_(std::move(label)),
      kind_(kind),
      fillTransition_(new QfTransition(this, 1)) {
  setButton(true);
  setAccessibleName(label_);
  setOnPress(std::move(onPress));
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  connect(fillTransition_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
  // Set last, because followLook does nothing until toKey_ has a value; the first look thus
  // appears without a fade.
  toKey_ = currentKey();
}

MgButtonLook MgButton::lookFor(const QfPalette& palette, MgButtonKind kind, bool defaultAction,
                               MgStates states) {
  // The default flag outranks the kind, so a secondary or text button that is the default action
  // looks primary.
  const MgButtonKind shown = defaultAction ? MgButtonKind::primary : kind;
  const QfColor transparent{};
  // Disabled is settled before the kinds, so even a primary button loses its accent, and no
  // overlay is added for hover or press.
  if (states & MgState::disabled) {
    return MgButtonLook{shown == MgButtonKind::text ? transparent : palette.hoverFill(),
                        std::nullopt, palette.secondaryText()};
  }
  MgButtonLook look;
  switch (shown) {
    case MgButtonKind::primary:
      look.fill = palette.accent();
      look.label = palette.onAccent();
      break;
    case MgButtonKind::secondary:
      look.fill = palette.secondaryButtonFill();
      look.label = palette.text();
      break;
    case MgButtonKind::text:
      look.fill = transparent;
      look.label = palette.text();
      break;
  }
  const bool primary = shown == MgButtonKind::primary;
  // Pressed is tested first, since a button held down under the pointer can be hovered as well.
  // The overlays do not add up: a primary button then gets 0.16 alone.
  if (states & MgState::pressed) {
    look.overlay = primary ? look.label.withAlpha(0.16) : palette.text().withAlpha(0.1);
  } else if (states & MgState::hovered) {
    look.overlay = primary ? look.label.withAlpha(0.08) : palette.text().withAlpha(0.06);
  }
  return look;
}

void MgButton::setLabel(QString label) {
  if (label == label_) return;
  label_ = std::move(label);
  setAccessibleName(label_);
  updateGeometry();
  update();
}

void MgButton::setKind(MgButtonKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  followLook();
}

void MgButton::setDefaultAction(bool defaultAction) {
  if (defaultAction == defaultAction_) return;
  defaultAction_ = defaultAction;
  followLook();
}

void MgButton::setLeadingIcon(std::optional<QfIcons> icon) {
  leadingIcon_ = icon;
  updateGeometry();
  update();
}

MgButtonLook MgButton::look() const {
  return lookFor(QfPalette::of(this), kind_, defaultAction_, states());
}

MgButton::LookKey MgButton::currentKey() const {
  return {kind_, defaultAction_, states()};
}

QfColor MgButton::fillOf(const LookKey& key) const {
  return lookFor(QfPalette::of(this), key.kind, key.defaultAction, key.states).shownFill();
}

// The fade's value runs from 0 at the old fill to 1 at the target; at rest the target is returned
// directly.
QfColor MgButton::paintedFill() const {
  // Colours come from the palette of the moment, so a theme change mid-way is followed.
  const QfColor target = look().shownFill();
  if (!fillTransition_->isRunning()) return target;
  // An override is present only when the running fade interrupted another, and then it replaces
  // the key as the starting point.
  const QfColor from = fromOverride_ ? *fromOverride_ : fillOf(fromKey_);
  return from.mixedToward(target, fillTransition_->value());
}

void MgButton::onStatesChanged(MgStates states) {
  followLook();
  MgInteractive::onStatesChanged(states);
}

void MgButton::followLook() {
  if (!toKey_) return;  // still being built: nothing was shown yet
  const LookKey key = currentKey();
  // A repeated notice with the same look must not restart the fade.
  if (key == *toKey_) return;
  if (fillTransition_->isRunning()) {
    // Interrupted: start from where the fill stands now.
    const QfColor from = fromOverride_ ? *fromOverride_ : fillOf(fromKey_);
    // The mix is kept as a colour because no key describes a fill halfway between two looks. It
    // has to be computed before toKey_ and the transition's value change below: a fade interrupted
    // at 0.5 continues from the halfway colour instead of jumping.
    fromOverride_ = from.mixedToward(fillOf(*toKey_), fillTransition_->value());
  } else {
    // An override left from an earlier interruption would otherwise win over fromKey_ and start
    // this fade from an old colour.
    fromOverride_.reset();
    fromKey_ = *toKey_;
  }
  toKey_ = key;
  // Returns the value to 0 with no duration, so that the fade that follows covers the full way to
  // 1.
  fillTransition_->animateTo(0, 0);
  // A button that is not on screen has nothing to show moving.
  fillTransition_->animateTo(1, isVisible() ? QfMotion::duration(this, kFillMs) : 0);
  update();
}

// A label 70.3 px wide needs 24 + 70.3 = 94.3, so 95, and with an icon 22 more, so 117. A label of
// 15 px would need only 39 and gets the minimum of 64.
QSize MgButton::sizeHint() const {
  const QFontMetricsF metrics(QfTypography::label13(this).toFont());
  double width = 2 * kButtonPaddingX + metrics.horizontalAdvance(label_);
  if (leadingIcon_) width += kIconSize + kIconGap;
  return QSize(std::max(kMinWidth, static_cast<int>(std::ceil(width))), kMinHeight);
}

QSize MgButton::minimumSizeHint() const {
  return QSize(kMinWidth, kMinHeight);
}

void MgButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const MgButtonLook current = look();

  const QfColor fill = paintedFill();
  if (fill.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);
  }

  const QfTextStyle style = QfTypography::label13(this).withColor(current.label);
  const QFontMetricsF metrics(style.toFont());
  const QRectF content = box.adjusted(kButtonPaddingX, 0, -kButtonPaddingX, 0);
  const double iconPart = leadingIcon_ ? kIconSize + kIconGap : 0;
  // The text gets at most what the padding and the icon leave, and never a negative width in a
  // very narrow button.
  const double textWidth =
      std::min(metrics.horizontalAdvance(label_), std::max(0.0, content.width() - iconPart));
  // Icon and text are centred as one group: in a button 120 px wide with a 40 px label and an
  // icon, the group is 62 px wide, so the icon starts at 60 - 31 = 29 and the text at 51.
  double x = content.center().x() - (iconPart + textWidth) / 2;
  if (leadingIcon_) {
    paintQfIcon(painter, QRectF(x, box.center().y() - kIconSize / 2, kIconSize, kIconSize),
                *leadingIcon_, kIconSize, current.label, this);
    x += iconPart;
  }
  // The extra pixel gives slack where the drawn text is a fraction wider than measured.
  drawStyledText(painter, QRectF(x, box.top(), textWidth + 1, box.height()), label_, style,
                 Qt::AlignLeft | Qt::AlignVCenter);

  // Drawn last, so that the fill does not cover the ring.
  if (states() & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kButtonRadius)).paint(painter, box);
  }
}

}  // namespace vellora::kit
