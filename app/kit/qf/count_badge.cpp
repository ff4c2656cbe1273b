/*
 * Shows a count, capped at a maximum, in a rounded badge that sizes itself to its text. The same
 * text feeds the size hint, the painting and, when no label is given, the accessible name, so a
 * new count refreshes all three. If a layout gives less room than the hint asks for, the text is
 * scaled down to fit.
 */
#include "app/kit/qf/count_badge.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr int kHeight = 24;
constexpr int kBadgeMinWidth = 24;
constexpr double kBadgePaddingX = 6;
constexpr double kBadgeRadius = 6;
constexpr double kBadgeLineHeight = 1.2;

}  // namespace

QfCountBadge::QfCountBadge(qint64 count, qint64 maximum, QString label, QWidget* parent)
    : QWidget(parent), count_(count), maximum_(maximum), label_(std::move(label)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  updateAccessibleName();
}

QString QfCountBadge::textFor(qint64 count, qint64 maximum) {
  // With a maximum of 99, a count of 99 reads "99" and 100 reads "99+".
  return maximum < count ? QString::number(maximum) + u'+' : QString::number(count);
}

void QfCountBadge::setCount(qint64 count) {
  if (count == count_) return;
  count_ = count;
  updateAccessibleName();
  updateGeometry();
  update();
}

void QfCountBadge::updateAccessibleName() {
  setAccessibleName(label_.isEmpty() ? text() : label_);
}

QSize QfCountBadge::sizeHint() const {
  const QFontMetricsF metrics(QfTypography::body12(this).toFont());
  const double width = 2 * kBadgePaddingX + tabularWidth(text(), metrics);
  // Rounding up keeps a fractional text width from being squeezed: 14.2 plus 12 of padding gives
  // 27.
  return QSize(std::max(kBadgeMinWidth, static_cast<int>(std::ceil(width))), kHeight);
}

QSize QfCountBadge::minimumSizeHint() const {
  // Narrower than long texts need, which lets a layout shrink the badge and leaves the fitting to
  // paintEvent.
  return QSize(kBadgeMinWidth, kHeight);
}

void QfCountBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const QRectF box = rect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.text().withAlpha(0.06).toQColor());
  painter.drawRoundedRect(box, kBadgeRadius, kBadgeRadius);

  const QfTextStyle style = QfTypography::body12(this).withColor(palette.secondaryText());
  const QFont font = style.toFont();
  const QFontMetricsF metrics(font);
  const QString shown = text();
  const double textWidth = tabularWidth(shown, metrics);
  const double lineHeight = kBadgeLineHeight * style.size.value_or(12);
  const double available = std::max(0.0, box.width() - 2 * kBadgePaddingX);
  // Text 24 wide in a badge 24 wide has 12 available, so it is drawn at half size; text that fits
  // is never enlarged.
  const double scale = textWidth > available && textWidth > 0 ? available / textWidth : 1.0;

  painter.setFont(font);
  painter.setPen(style.color->toQColor());
  // Moving the origin to the centre before scaling makes the text shrink evenly around the middle
  // of the badge.
  painter.translate(box.center());
  painter.scale(scale, scale);
  // The line box is 1.2 times the font size, the glyphs centred in it.
  const double baseline = -lineHeight / 2 + (lineHeight - metrics.height()) / 2 + metrics.ascent();
  drawTabular(painter, QPointF(-textWidth / 2, baseline), shown, metrics);
}

}  // namespace vellora::kit
