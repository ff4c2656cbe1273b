/*
 * Shows one sidebar row and turns its section and interaction states into a fill colour.
 * setSection stores the entry and hands the current flag to the base class as its selection.
 * targetFill works out the colour from selection and hover; a state change sends the fill there,
 * and painting passes the same target to the fill and draws the colour it gets back. Whether the
 * row looks disabled comes from the section's own flag, not from the widget's enabled state.
 */
#include "app/kit/mg/settings_section_row.h"

#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QPainter>

namespace vellora::kit {

namespace {

constexpr double kSettingsRowRadius = 6;
constexpr int kSettingsRowPadding = 8;
constexpr int kSettingsRowIcon = 16;
constexpr int kSettingsRowGap = 8;

}  // namespace

MgSettingsSectionRow::MgSettingsSectionRow(QWidget* parent)
    : MgInteractive(parent), fill_(new MgStateFill(this)) {
  setButton(true);
  setLabelReplacesContent(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MgSettingsSectionRow::setSection(const MgSettingsSection& section, bool current) {
  // Compared before the assignment below, after which the two would be equal.
  const bool changed = section != section_;
  section_ = section;
  setObjectName(QStringLiteral("MgSettingsLayout ") + section_.id);
  setSemanticsLabel(section_.label);
  setSelected(current);
  if (changed) update();
}

QfColor MgSettingsSectionRow::targetFill() const {
  const MgStates s = MgFills::shown(states());
  // Selection is tested before hover, so the current row keeps its selection fill under the
  // pointer.
  if (isSelected()) return MgFills::selected(this);
  if (s & MgState::hovered) return MgFills::hover(this);
  return QfColor{};
}

QSize MgSettingsSectionRow::sizeHint() const {
  return QSize(120, kHeight);
}

QSize MgSettingsSectionRow::minimumSizeHint() const {
  return QSize(0, kHeight);
}

void MgSettingsSectionRow::onStatesChanged(MgStates states) {
  fill_->moveTo(targetFill());
  MgInteractive::onStatesChanged(states);
}

void MgSettingsSectionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const QRectF box = rect();
  const QfColor fill = fill_->painted(targetFill());
  if (fill.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(box, kSettingsRowRadius, kSettingsRowRadius);
  }
  const bool disabled = !section_.enabled;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QRectF content = box.adjusted(kSettingsRowPadding, 0, -kSettingsRowPadding, 0);
  if (section_.icon) {
    // In a row 220 wide and 32 high the content spans x 8 to 212, so the icon's left edge is at 8,
    // or at 196 right to left, and its top at 16 - 8 = 8.
    const QRectF iconBox(rtl ? content.right() - kSettingsRowIcon : content.left(),
                         content.center().y() - kSettingsRowIcon / 2.0, kSettingsRowIcon,
                         kSettingsRowIcon);
    paintQfIcon(painter, iconBox, *section_.icon, kSettingsRowIcon,
                disabled ? palette.secondaryText() : palette.icon(), this);
    const int used = kSettingsRowIcon + kSettingsRowGap;
    // Takes 24 px off the icon's side: in that row the label starts at 32, or ends at 188 right to
    // left.
    content = rtl ? content.adjusted(0, 0, -used, 0) : content.adjusted(used, 0, 0, 0);
  }
  const QfTextStyle style =
      QfTypography::style(this, 14, disabled ? palette.secondaryText() : palette.text(),
                          isSelected() ? 600 : 400)
          .withEllipsis();
  drawStyledText(painter, content, section_.label, style,
                 (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  // Painted last, so the ring lies over the fill.
  if (states() & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kSettingsRowRadius)).paint(painter, box);
  }
}

}  // namespace vellora::kit
