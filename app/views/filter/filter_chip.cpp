/*
 * Lays out and paints a pill with a label at the start and a close button at the end. The size
 * hint, the button's placement and the label's rectangle are all worked out from the same
 * paddings, so a change to one of them has to fit the other two. The close button and the removal
 * keys end in the same callback, and the chip does not remove itself: that is left to the
 * callback.
 */
#include "app/views/filter/filter_chip.h"

#include "app/kit/qf/close_button.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vellora::views {
namespace {

constexpr int kPadStart = 12;
constexpr int kLabelGap = 2;
constexpr int kPadEnd = 4;

}  // namespace

FilterChip::FilterChip(QString label, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), onRemove_(std::move(onRemove)) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(label_);
  close_ = new kit::QfCloseButton(
      l10n::marrowgateLocalizationsOrEnglish(parent ? parent : this)->closeNotice(),
      [this] {
        if (onRemove_) onRemove_();
      },
      this);
  setFixedHeight(kHeight);
}

QSize FilterChip::sizeHint() const {
  const QFontMetricsF metrics(kit::QfTypography::label13(this).toFont());
  const int text = int(std::ceil(metrics.horizontalAdvance(label_)));
  // The advance is rounded up so the label fits at this width: 60.3 px of text becomes 61, giving
  // 12 + 61 + 2 + 4 = 79 px plus the button's side.
  return QSize(kPadStart + text + kLabelGap + kit::QfCloseButton::kSide + kPadEnd, kHeight);
}

void FilterChip::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && onRemove_) {
    onRemove_();
    return;
  }
  // Without a callback Delete and Backspace come here too, and the base class passes them on to
  // the parent.
  QWidget::keyPressEvent(event);
}

void FilterChip::resizeEvent(QResizeEvent*) {
  close_->setGeometry(width() - kPadEnd - kit::QfCloseButton::kSide,
                      (height() - kit::QfCloseButton::kSide) / 2, kit::QfCloseButton::kSide,
                      kit::QfCloseButton::kSide);
}

void FilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  // The half pixel inset puts the 1 px outline on pixel centres and keeps its outer edge inside
  // the widget.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = palette.text().toQColor();
  fill.setAlphaF(0.06);
  QPainterPath path;
  path.addRoundedRect(pill, kHeight / 2.0, kHeight / 2.0);
  painter.fillPath(path, fill);
  QColor outline = palette.divider().toQColor();
  painter.setPen(QPen(outline, 1));
  painter.drawPath(path);
  if (hasFocus()) {
    painter.setPen(QPen(palette.accent().toQColor(), 2));
    // One more pixel inwards, so the 2 px focus ring covers 0.5 to 2.5 px from the edge and is not
    // clipped.
    painter.drawRoundedRect(pill.adjusted(1, 1, -1, -1), kHeight / 2.0 - 1, kHeight / 2.0 - 1);
  }
  const QRectF text(kPadStart, 0,
                    width() - kPadStart - kLabelGap - kit::QfCloseButton::kSide - kPadEnd,
                    height());
  drawStyledText(painter, text, label_, kit::QfTypography::label13(this).withEllipsis());
}

}  // namespace vellora::views
