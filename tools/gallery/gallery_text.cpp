/*
 * Paints single lines of text whose height and least width are set once from the font size, while
 * colour and style are looked up at each paint.
 */
#include "tools/gallery/gallery_text.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QPainter>

#include <utility>

namespace vellora::gallery {

using namespace vellora::kit;

GalleryText::GalleryText(QString text, double size, int weight, bool secondary)
    : text_(std::move(text)), size_(size), weight_(weight), secondary_(secondary) {
  // Twice the font size: 17 gives 34 pixels, 12 gives 24.
  setFixedHeight(static_cast<int>(size * 2));
  // An estimate, not a measurement: nine characters at size 17 come to 91.8, cut to 91. It reads
  // text_ because text was moved from.
  setMinimumWidth(static_cast<int>(size * 0.6 * text_.size()));
}

void GalleryText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QfPalette& palette = QfPalette::of(this);
  drawStyledText(p, rect(), text_,
                 QfTypography::style(
                     this, size_, secondary_ ? palette.secondaryText() : palette.text(), weight_));
}

QWidget* heading(const QString& text) {
  return new GalleryText(text, 17, 600);
}

QWidget* caption(const QString& text) {
  return new GalleryText(text, 12, 400, true);
}

}  // namespace vellora::gallery
