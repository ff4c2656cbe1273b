/*
 * Lays out two rows of items by hand, without a QLayout, and paints the background, divider,
 * separators and progress itself. relayout() runs on a resize or a layout request and places the
 * trailing row first, because the width it takes decides what is left for the leading row.
 * placeRow() also records the separator rectangles that paintEvent() draws later, so relayout()
 * clears them before placing either row. Items are held in QPointers, and one that has been
 * deleted is skipped when sizes are measured or rows placed.
 */
#include "app/kit/mg/status_bar.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

constexpr int kBarMinHeight = 24;
constexpr int kBarPaddingX = 8;
constexpr int kRowGap = 16;
constexpr double kTrailingShare = 0.6;
constexpr double kSeparatorPadding = 4;
constexpr int kProgressHeight = 2;
const QString kSeparator = QStringLiteral("\u00B7");

}  // namespace

MgStatusBar::MgStatusBar(QList<QWidget*> leading, QList<QWidget*> trailing,
                         QString accessibilityLabel, QWidget* parent)
    : QWidget(parent), progressLine_(new QWidget(this)) {
  for (QWidget* item : leading) {
    item->setParent(this);
    leading_.append(item);
  }
  for (QWidget* item : trailing) {
    item->setParent(this);
    trailing_.append(item);
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(accessibilityLabel);
  // The line paints nothing itself; it carries the progress for assistive technology.
  progressLine_->setAccessibleName(accessibilityLabel);
  progressLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
  progressLine_->hide();
}

void MgStatusBar::setProgress(std::optional<double> fraction) {
  // NaN never equals itself, so it would pass the equality test below on every call, and clamping
  // would not remove it.
  if (fraction && std::isnan(*fraction)) fraction = 0.0;
  if (fraction == progress_) return;
  progress_ = fraction;
  progressLine_->setVisible(progress_.has_value());
  // The announced text uses the clamped value as a whole percentage: 0.256 reads as 26% and 1.5 as
  // 100%.
  progressLine_->setAccessibleDescription(
      QStringLiteral("%1%").arg(std::lround(shownProgress() * 100)));
  update();
}

double MgStatusBar::shownProgress() const {
  return progress_ ? std::clamp(*progress_, 0.0, 1.0) : 0.0;
}

double MgStatusBar::separatorWidth() const {
  const QFontMetricsF metrics(QfTypography::secondary12(this).toFont());
  return metrics.horizontalAdvance(kSeparator) + 2 * kSeparatorPadding;
}

QSize MgStatusBar::sizeHint() const {
  int width = 2 * kBarPaddingX;
  int height = kBarMinHeight;
  const double separator = separatorWidth();
  for (const auto* row : {&leading_, &trailing_}) {
    int count = 0;
    for (const QPointer<QWidget>& item : *row) {
      if (!item) continue;
      width += item->sizeHint().width();
      height = std::max(height, item->sizeHint().height());
      ++count;
    }
    // Separators stand only between items, so three items add two of them and a single item adds
    // none.
    if (count > 1) width += static_cast<int>(std::ceil(separator * (count - 1)));
  }
  if (!trailing_.isEmpty()) width += kRowGap;
  return QSize(width, height);
}

QSize MgStatusBar::minimumSizeHint() const {
  // Items may shrink, so only the padding is a firm minimum width; the height stays at its full
  // hint.
  return QSize(2 * kBarPaddingX, sizeHint().height());
}

void MgStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool MgStatusBar::event(QEvent* event) {
  // With no QLayout here, a visible item whose size hint changes makes Qt post a LayoutRequest to
  // the bar.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

QRect MgStatusBar::placeRow(const QList<QPointer<QWidget>>& items, QRect room, bool fromEnd) {
  QList<QWidget*> shown;
  for (const QPointer<QWidget>& item : items) {
    if (item) shown.append(item);
  }
  // QRect::right() is the last pixel inside, hence the + 1 for the edge itself. An empty row gives
  // a zero-width rectangle at the edge it would have grown from.
  if (shown.isEmpty()) return QRect(fromEnd ? room.right() + 1 : room.left(), room.top(), 0, 0);
  const double separator = separatorWidth();
  const double forItems =
      std::max(0.0, room.width() - separator * static_cast<double>(shown.size() - 1));
  // Each item may shrink: when the row is short of room, no item takes more than an equal share.
  const double share = forItems / static_cast<double>(shown.size());
  QList<int> widths;
  double total = separator * static_cast<double>(shown.size() - 1);
  double natural = 0;
  for (QWidget* item : shown) natural += item->sizeHint().width();
  for (QWidget* item : shown) {
    const int hint = item->sizeHint().width();
    // With 190 px for items and hints of 40 and 200, the row is short and the share is 95, so the
    // widths are 40 and 95. A small item keeps its hint, and the row then takes less than its
    // room.
    const int w = natural <= forItems ? hint : static_cast<int>(std::min<double>(hint, share));
    widths.append(w);
    total += w;
  }
  // With fromEnd the start is moved back by the whole row, separators included, so the items still
  // run left to right in list order and end flush with the room.
  double x = fromEnd ? room.right() + 1 - total : room.left();
  const double left = x;
  for (int i = 0; i < shown.size(); ++i) {
    if (i > 0) {
      separators_.append(QRectF(x, room.top(), separator, room.height()));
      x += separator;
    }
    const int h = std::min(room.height(), shown[i]->sizeHint().height());
    // x stays fractional and is rounded separately for each item, so rounding errors do not add up
    // along the row.
    shown[i]->setGeometry(static_cast<int>(std::round(x)), room.top() + (room.height() - h) / 2,
                          widths[i], h);
    x += widths[i];
  }
  return QRect(static_cast<int>(std::round(left)), room.top(), static_cast<int>(std::round(total)),
               room.height());
}

void MgStatusBar::relayout() {
  separators_.clear();
  const QRect inner(kBarPaddingX, 0, std::max(0, width() - 2 * kBarPaddingX), height());
  trailingRect_ = QRect();
  int leadingRight = inner.right();
  bool hasTrailing = false;
  for (const QPointer<QWidget>& item : trailing_) hasTrailing = hasTrailing || item;
  if (hasTrailing) {
    const int limit = static_cast<int>(std::floor(kTrailingShare * width()));
    // A 401 px bar has 385 px inside its padding: the limit is floor(240.6) = 240, below the other
    // bound of 369, so the trailing room is 240.
    const int room = std::min(limit, std::max(0, inner.width() - kRowGap));
    trailingRect_ =
        placeRow(trailing_, QRect(inner.right() + 1 - room, 0, room, height()), /*fromEnd=*/true);
    // Right edges are inclusive: a trailing row starting at 293 gives 276, which leaves pixels 277
    // to 292 as the 16 px gap.
    leadingRight = trailingRect_.left() - kRowGap - 1;
  }
  leadingRect_ = placeRow(
      leading_, QRect(inner.left(), 0, std::max(0, leadingRight - inner.left() + 1), height()),
      /*fromEnd=*/false);
  // Placed even while hidden, so setProgress() only has to show it.
  progressLine_->setGeometry(0, 0, width(), kProgressHeight);
  update();
}

void MgStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QfPalette& palette = QfPalette::of(this);
  painter.fillRect(rect(), palette.background().toQColor());
  painter.fillRect(QRect(0, 0, width(), 1), palette.divider().toQColor());
  const QfTextStyle style = QfTypography::secondary12(this);
  for (const QRectF& at : separators_) {
    drawStyledText(painter, at, kSeparator, style, Qt::AlignCenter);
  }
  if (progress_) {
    // Painted last, so the accent covers the divider along the finished part of the top edge.
    painter.fillRect(QRectF(0, 0, width() * shownProgress(), kProgressHeight),
                     palette.accent().toQColor());
  }
}

}  // namespace vellora::kit
