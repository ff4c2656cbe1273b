/*
 * Gives labels and icons a look computed from where they sit in the widget tree. For a label,
 * applyStyle() asks the style function for the current place and pushes font and colour into
 * QLabel, and changeEvent() repeats that after a new parent or palette. Once a line limit is set,
 * shownLines() does the line breaking for both the height calculation and the painting, so the two
 * agree. Without a limit, sizes and painting stay with QLabel.
 */
#include "app/kit/mg/styled_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

MgStyledLabel::MgStyledLabel(QString text, StyleOf style, QWidget* parent)
    : QLabel(std::move(text), parent), style_(std::move(style)) {
  applyStyle();
}

// setPalette() makes Qt deliver a PaletteChange to changeEvent(), which would call this method
// again without end; applying_ breaks that loop.
void MgStyledLabel::applyStyle() {
  // Setting the label's own palette and font sends change events of its own.
  applying_ = true;
  applied_ = style_(this);
  QFont font = applied_.toFont();
  font.setUnderline(underlined_);
  setFont(font);
  QPalette colors = palette();
  const QColor color = applied_.color.value_or(QfPalette::of(this).text()).toQColor();
  colors.setColor(QPalette::WindowText, color);
  colors.setColor(QPalette::Text, color);
  setPalette(colors);
  applying_ = false;
}

void MgStyledLabel::setUnderlined(bool underlined) {
  if (underlined == underlined_) return;
  underlined_ = underlined;
  applyStyle();
}

void MgStyledLabel::setMaxLines(int lines) {
  lines = std::max(lines, 0);
  if (lines == maxLines_) return;
  maxLines_ = lines;
  updateGeometry();
  update();
}

double MgStyledLabel::lineSpacing() const {
  return QFontMetricsF(font()).lineSpacing();
}

// Without a limit, or with empty text, the whole text comes back as one entry, so an empty label
// still measures one line high.
QStringList MgStyledLabel::shownLines(int width) const {
  const QString all = text();
  if (all.isEmpty() || maxLines_ <= 0) return {all};
  // Margins can leave zero or negative width; clamping to 1 keeps the layout working.
  const int w = std::max(width, 1);
  QTextLayout layout(all, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  while (lines.size() < maxLines_) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(w);
    // The last permitted line takes all text from its start, not just its own part, so
    // elidedText() can see the overflow. With a limit of 2 and text filling three lines, entry 0
    // is the first line and entry 1 is lines two and three, cut to fit.
    if (lines.size() == maxLines_ - 1) {
      // The rest of the text on the last line, cut with an ellipsis when it runs over.
      lines << QFontMetricsF(font()).elidedText(all.mid(line.textStart()).simplified(),
                                                Qt::ElideRight, w);
    } else {
      lines << all.mid(line.textStart(), line.textLength()).trimmed();
    }
  }
  layout.endLayout();
  return lines;
}

bool MgStyledLabel::hasHeightForWidth() const {
  return maxLines_ > 0 || QLabel::hasHeightForWidth();
}

int MgStyledLabel::heightForWidth(int width) const {
  if (maxLines_ <= 0) return QLabel::heightForWidth(width);
  const QMargins m = contentsMargins();
  const int inner = width - m.left() - m.right();
  // Rounded up so that a fractional spacing does not cost the last line a pixel: 3 lines of 16.3
  // make 48.9, hence 49 plus the margins.
  return int(std::ceil(double(shownLines(inner).size()) * lineSpacing())) + m.top() + m.bottom();
}

QSize MgStyledLabel::sizeHint() const {
  if (maxLines_ <= 0) return QLabel::sizeHint();
  const QMargins m = contentsMargins();
  const int width =
      int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + m.left() + m.right();
  return QSize(width, heightForWidth(width));
}

QSize MgStyledLabel::minimumSizeHint() const {
  if (maxLines_ <= 0) return QLabel::minimumSizeHint();
  const QMargins m = contentsMargins();
  // No text width is demanded, so a layout may squeeze the label down to its margins and one line.
  return QSize(m.left() + m.right(), int(std::ceil(lineSpacing())) + m.top() + m.bottom());
}

void MgStyledLabel::paintEvent(QPaintEvent* event) {
  if (maxLines_ <= 0) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect area = contentsRect();
  const QStringList lines = shownLines(area.width());
  const double h = lineSpacing();
  const double block = h * double(lines.size());
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  double top = area.top();
  if (align & Qt::AlignVCenter) {
    // For an area 40 high and two lines of 16, the block is 32 and starts 4 below the top.
    top += (area.height() - block) / 2;
  } else if (align & Qt::AlignBottom) {
    top += area.height() - block;
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QRectF line(area.left(), top + h * double(i), area.width(), h);
    painter.drawText(line, int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, lines[i]);
  }
}

void MgStyledLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (applying_) return;
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
    applyStyle();
  }
}

MgIconView::MgIconView(QfIcons icon, int size, ColorOf color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(std::move(color)) {
  setFixedSize(size, size);
}

void MgIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintQfIcon(painter, rect(), icon_, size_, color(), this);
}

}  // namespace vellora::kit
