/*
 * Draws one selectable sidebar row and ties it to its press action, menu, badge and tooltip. The
 * constructor hands the config to the interactive base; from then on fill and label weight follow
 * the base's live state, and config_.selected is only the starting value. A state change sends the
 * fill towards targetFill, and paintEvent draws what the fill gives at that moment. resizeEvent
 * places the badge, whose position in turn limits the label.
 */
#include "app/kit/mg/sidebar_item.h"

#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kSidebarItemPaddingX = 8;
constexpr double kSidebarItemIcon = 16;
constexpr double kSidebarItemIconGap = 8;
constexpr double kBadgeGap = 8;
constexpr double kSidebarItemRadius = 6;

}  // namespace

MgSidebarItem::MgSidebarItem(Config config, QWidget* parent)
    : MgInteractive(parent), config_(std::move(config)), fill_(new MgStateFill(this)) {
  setButton(true);
  setSemanticsLabel(config_.label);
  setSelected(config_.selected);
  setOnPress(config_.onTap);
  if (!config_.menuItems.empty()) {
    // The items are read from config_ at each opening. A row without items sets no handler.
    setOnContextMenu([this](QPoint at) { MgContextMenu::show(this, config_.menuItems, at); });
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(kBoxHeight + kGap);
  if (config_.count) {
    badge_ = new QfCountBadge(*config_.count, kCountMaximum, config_.countLabel, this);
    // Hovering or pressing on the badge then counts as hovering or pressing the row beneath it.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (config_.tooltip) tooltip_ = new MgTooltip(this, *config_.tooltip);
}

// Leaves out the gap: the widget is 33 high and the box 32. Fill, content and focus ring all use
// the box, which keeps neighbouring rows apart.
QRectF MgSidebarItem::box() const {
  return QRectF(0, 0, width(), kBoxHeight);
}

QfColor MgSidebarItem::targetFill() const {
  const MgStates s = states();
  // Tested before hover, so a selected row keeps its selection fill under the pointer.
  if (s & MgState::selected) return MgFills::selected(this);
  if (s & MgState::hovered) return MgFills::hover(this);
  return QfColor{};
}

QSize MgSidebarItem::sizeHint() const {
  // Measured at weight 600 even when the row is not selected, so the hint stays the same when
  // selection changes the weight. A label 80 wide needs 16 + 16 + 8 + 80 = 120, and a badge 24
  // wide makes it 152.
  const QFontMetricsF metrics(QfTypography::weightedStyleOf(this, 600).withSize(14).toFont());
  double width = 2 * kSidebarItemPaddingX + kSidebarItemIcon + kSidebarItemIconGap +
                 metrics.horizontalAdvance(config_.label);
  if (badge_) width += kBadgeGap + badge_->sizeHint().width();
  return QSize(static_cast<int>(std::ceil(width)), kBoxHeight + kGap);
}

QSize MgSidebarItem::minimumSizeHint() const {
  // Room for the icon and its padding, 16 + 16 = 32; the label may shrink away entirely.
  return QSize(static_cast<int>(2 * kSidebarItemPaddingX + kSidebarItemIcon), kBoxHeight + kGap);
}

void MgSidebarItem::onStatesChanged(MgStates states) {
  // targetFill reads the live states itself; the argument is only passed on to the base class.
  fill_->moveTo(targetFill());
  MgInteractive::onStatesChanged(states);
}

void MgSidebarItem::resizeEvent(QResizeEvent* event) {
  MgInteractive::resizeEvent(event);
  if (!badge_) return;
  const QSize size = badge_->sizeHint();
  // Right-aligned inside the padding: in a row 200 wide, a badge 24 wide sits at x = 200 - 8 - 24
  // = 168.
  badge_->setGeometry(static_cast<int>(width() - kSidebarItemPaddingX - size.width()),
                      (kBoxHeight - size.height()) / 2, size.width(), size.height());
}

void MgSidebarItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF row = box();
  const QfColor fill = fill_->painted(targetFill());
  if (fill.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(row, kSidebarItemRadius, kSidebarItemRadius);
  }
  const QRectF content = row.adjusted(kSidebarItemPaddingX, 0, -kSidebarItemPaddingX, 0);
  paintQfIcon(painter, QRectF(content.left(), content.top(), kSidebarItemIcon, content.height()),
              config_.icon, kSidebarItemIcon, QfPalette::of(this).icon(), this);
  const double left = content.left() + kSidebarItemIcon + kSidebarItemIconGap;
  // The label ends 8 px before the badge. With the badge at 168 it runs from 32 to 160; in a very
  // narrow row right can fall below left, hence the floor of 0 on the width.
  const double right = badge_ ? badge_->x() - kBadgeGap : content.right();
  const QfTextStyle style =
      QfTypography::style(this, 14, std::nullopt, isSelected() ? 600 : 400).withEllipsis();
  drawStyledText(painter,
                 QRectF(left, content.top(), std::max(0.0, right - left), content.height()),
                 config_.label, style);
  // Painted last, so the ring lies over the fill.
  if (states() & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kSidebarItemRadius)).paint(painter, row);
  }
}

}  // namespace vellora::kit
