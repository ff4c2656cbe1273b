/*
 * Turns a list of menu entries into row widgets, and measures and paints those rows.
 * MgMenuItems::build decides on the leading column, cleans the list and makes one unparented row
 * for each entry that is left. A row does not highlight itself: it reports hover and activation
 * through onHover and onActivate, and its holder answers with setHighlighted. Measuring and
 * painting both go through itemTheme, labelFont and labelLeft, so the width a row asks for matches
 * where its label is drawn; change them together.
 */
#include "app/kit/mg/menu_items.h"

#include "app/kit/mg/shortcut_text.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr int kItemMinHeight = 28;
constexpr double kLeadingBox = 16;
constexpr double kLeadingGap = 8;
constexpr int kShortcutGap = 24;

QfMenuItemTheme itemTheme(const QWidget* widget) {
  const QfThemeData* theme = QfThemeScope::themeOf(widget);
  // A theme's menu item style is taken whole. The palette values below serve only when there is
  // none; the two are not mixed field by field.
  if (theme && theme->menuItem) return *theme->menuItem;
  QfMenuItemTheme fallback;
  const QfPalette& palette = QfPalette::of(widget);
  fallback.label = QfTypography::body14(widget);
  fallback.labelColor = palette.text();
  fallback.disabledLabelColor = palette.secondaryText();
  fallback.iconColor = palette.icon();
  fallback.disabledIconColor = palette.secondaryText();
  fallback.hoverOverlay = palette.text().withAlpha(0.06);
  fallback.pressedOverlay = palette.text().withAlpha(0.10);
  return fallback;
}

QFont labelFont(const QWidget* widget) {
  const QfMenuItemTheme theme = itemTheme(widget);
  QfTextStyle style = theme.label;
  // A label style that names no font family is combined with the body14 style before it becomes a
  // font.
  if (style.family.isEmpty()) style = QfTypography::body14(widget).merged(style);
  return style.toFont();
}

// The toolkit's rounded check mark, drawn in a 16 × 16 box.
void paintCheckMark(QPainter& painter, const QRectF& box, QfColor colour) {
  QPainterPath path;
  // The points are fractions of the box: at 16 px the stroke runs from (3.2, 8.48) through (6.72,
  // 11.84) to (12.8, 4.8).
  path.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.53);
  path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
  path.lineTo(box.left() + box.width() * 0.8, box.top() + box.height() * 0.3);
  QPen pen(colour.toQColor(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

double labelLeft(const QWidget* row, bool leadingColumn) {
  // The column moves the label by 16 + 8 = 24 px whether or not this row fills its box, so the
  // labels of a level line up.
  return itemTheme(row).horizontalPadding + (leadingColumn ? kLeadingBox + kLeadingGap : 0);
}

}  // namespace

void MgMenuRow::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  update();
}

void MgMenuRow::setMinimumRowWidth(int width) {
  minimumRowWidth_ = std::max(0, width);
  // This only lowers the widget's own minimum. Asking for 120 turns the constructor's 300 into
  // 120; asking for 400 leaves 300 there and works through sizeHint; a divider, with no minimum
  // width, stays at 0.
  setMinimumWidth(std::min(minimumWidth(), minimumRowWidth_));
  updateGeometry();
}

void MgMenuRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (onHover) onHover();
}

void MgMenuRow::mousePressEvent(QMouseEvent* event) {
  // An accepted press makes the row receive the matching release even when the pointer has left it
  // by then, which is why mouseReleaseEvent tests rect().
  event->accept();
}

void MgMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      isActivatable() && onActivate) {
    onActivate();
  }
}

void MgMenuRow::paintHighlight(QPainter& painter) const {
  // The flag may be set on a disabled row or a divider, but no fill is painted there.
  if (!highlighted_ || !isActivatable()) return;
  const QfMenuItemTheme theme = itemTheme(this);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), theme.radius, theme.radius);
  painter.fillPath(path, theme.hoverOverlay.toQColor());
}

MgMenuItemRow::MgMenuItemRow(AppMenuItem item, bool leadingColumn, QWidget* parent)
    : MgMenuRow(parent), item_(std::move(item)), leadingColumn_(leadingColumn) {
  setMinimumSize(minimumRowWidth(), kItemMinHeight);
  setAccessibleName(item_.label);
  if (item_.shortcut) {
    shortcutText_ = new MgShortcutText(*item_.shortcut, std::nullopt, this);
  }
  // item_ is already filled here, and a virtual call in a constructor reaches this class's own
  // isActivatable, which is the one needed.
  setCursor(isActivatable() ? itemTheme(this).cursor : itemTheme(this).disabledCursor);
}

MgMenuItemRow::Leading MgMenuItemRow::leading() const {
  if (!leadingColumn_) return Leading::none;
  // A check state goes before an icon: an item with checked = false and an icon shows an empty
  // box.
  if (item_.checked) return *item_.checked ? Leading::check : Leading::blank;
  return item_.icon ? Leading::icon : Leading::blank;
}

QSize MgMenuItemRow::sizeHint() const {
  const QfMenuItemTheme theme = itemTheme(this);
  double width = labelLeft(this, leadingColumn_) +
                 QFontMetricsF(labelFont(this)).horizontalAdvance(item_.label) +
                 theme.horizontalPadding;
  if (shortcutText_) width += kShortcutGap + shortcutText_->sizeHint().width();
  // Rounding up keeps the label from losing a fraction of a pixel and being elided: 310.2 becomes
  // 311.
  return QSize(std::max(minimumRowWidth(), static_cast<int>(std::ceil(width))),
               std::max(kItemMinHeight, static_cast<int>(theme.minHeight)));
}

void MgMenuItemRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!shortcutText_) return;
  // No layout manages the shortcut text, so each resize places it by hand against the trailing
  // padding, centred in height.
  const QSize size = shortcutText_->sizeHint();
  const int right = width() - static_cast<int>(itemTheme(this).horizontalPadding);
  shortcutText_->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(),
                             size.height());
}

void MgMenuItemRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintHighlight(painter);
  const QfMenuItemTheme theme = itemTheme(this);
  const bool enabled = isActivatable();
  const QRectF box(theme.horizontalPadding, (height() - kLeadingBox) / 2, kLeadingBox, kLeadingBox);
  switch (leading()) {
    case Leading::check:
      paintCheckMark(painter, box, QfPalette::of(this).icon());
      break;
    case Leading::icon:
      paintQfIcon(painter, box, *item_.icon, kLeadingBox, theme.iconColorFor(enabled), this);
      break;
    case Leading::none:
    case Leading::blank:
      break;
  }
  const double left = labelLeft(this, leadingColumn_);
  double right = width() - theme.horizontalPadding;
  if (shortcutText_) right = shortcutText_->x() - kShortcutGap;
  painter.setPen(theme.labelColorFor(enabled).toQColor());
  painter.setFont(labelFont(this));
  // The label gives way to the shortcut: it stops 24 px before it and is elided when the space is
  // short. The max keeps the width from going negative in a very narrow row.
  const QRectF text(left, 0, std::max(0.0, right - left), height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(item_.label, Qt::ElideRight,
                                                    static_cast<int>(text.width())));
}

MgSubmenuRow::MgSubmenuRow(AppMenu menu, bool leadingColumn, QWidget* parent)
    : MgMenuRow(parent), menu_(std::move(menu)), leadingColumn_(leadingColumn) {
  setMinimumSize(minimumRowWidth(), kItemMinHeight);
  setAccessibleName(menu_.label);
  setCursor(itemTheme(this).cursor);
}

QSize MgSubmenuRow::sizeHint() const {
  const QfMenuItemTheme theme = itemTheme(this);
  const double width = labelLeft(this, leadingColumn_) +
                       QFontMetricsF(labelFont(this)).horizontalAdvance(menu_.label) +
                       kShortcutGap + kLeadingBox + theme.horizontalPadding;
  return QSize(std::max(minimumRowWidth(), static_cast<int>(std::ceil(width))),
               std::max(kItemMinHeight, static_cast<int>(theme.minHeight)));
}

void MgSubmenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintHighlight(painter);
  const QfMenuItemTheme theme = itemTheme(this);
  const double left = labelLeft(this, leadingColumn_);
  const QRectF chevron(width() - theme.horizontalPadding - kLeadingBox,
                       (height() - kLeadingBox) / 2, kLeadingBox, kLeadingBox);
  // isActivatable is true for each submenu row, so the enabled colours are used without a check.
  paintQfIcon(painter, chevron, QfIcons::chevronRight, kLeadingBox, theme.iconColor, this);
  painter.setPen(theme.labelColor.toQColor());
  painter.setFont(labelFont(this));
  // The gap that sizeHint adds is not taken off here, so in a narrow row the label can reach up to
  // the chevron.
  painter.drawText(QRectF(left, 0, chevron.left() - left, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, menu_.label);
}

MgMenuDivider::MgMenuDivider(QWidget* parent) : MgMenuRow(parent) {
  setFixedHeight(9);
}

void MgMenuDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QfThemeData* theme = QfThemeScope::themeOf(this);
  const QfColor colour =
      theme && theme->divider ? theme->divider->color : QfPalette::of(this).divider();
  // One pixel at y = 4 leaves 4 px above and below within the 9 px height.
  painter.fillRect(QRectF(0, 4, width(), 1), colour.toQColor());
}

std::vector<AppMenuEntry> MgMenuItems::clean(const std::vector<AppMenuEntry>& entries) {
  std::vector<AppMenuEntry> kept;
  for (const AppMenuEntry& entry : entries) {
    // Provided items go before the separator test, so separators on both sides of one collapse:
    // separator, A, separator, provided, separator, B, separator becomes A, separator, B.
    if (std::holds_alternative<AppMenuProvidedItem>(entry)) continue;
    const bool separator = std::holds_alternative<AppMenuSeparator>(entry);
    if (separator && (kept.empty() || std::holds_alternative<AppMenuSeparator>(kept.back()))) {
      continue;
    }
    // A submenu is copied with its entries as they are; this pass cleans one level only.
    kept.push_back(entry);
  }
  while (!kept.empty() && std::holds_alternative<AppMenuSeparator>(kept.back())) kept.pop_back();
  return kept;
}

bool MgMenuItems::hasLeadingColumn(const std::vector<AppMenuEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const AppMenuEntry& entry) {
    const auto* item = std::get_if<AppMenuItem>(&entry);
    // An item with checked = false counts too, so the column is there before the mark is, and
    // setting the mark does not shift the labels.
    return item && (item->checked.has_value() || item->icon.has_value());
  });
}

std::vector<MgMenuRow*> MgMenuItems::build(const QWidget* context,
                                           const std::vector<AppMenuEntry>& entries) {
  Q_UNUSED(context);
  // Worked out once so that all rows of the level agree. clean drops no AppMenuItem, so the
  // uncleaned list gives the same answer.
  const bool leading = hasLeadingColumn(entries);
  std::vector<MgMenuRow*> rows;
  // The cleaned list lives until the loop ends, and each row keeps its own copy of its entry, so
  // nothing refers to the list afterwards.
  for (const AppMenuEntry& entry : clean(entries)) {
    if (const auto* item = std::get_if<AppMenuItem>(&entry)) {
      rows.push_back(new MgMenuItemRow(*item, leading));
    } else if (const auto* menu = std::get_if<AppMenu>(&entry)) {
      rows.push_back(new MgSubmenuRow(*menu, leading));
    } else {
      // After cleaning, only separators are left for this branch.
      rows.push_back(new MgMenuDivider);
    }
  }
  return rows;
}

}  // namespace vellora::kit
