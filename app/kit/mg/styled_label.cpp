#include "app/kit/mg/styled_label.h"

#include <QEvent>
#include <QPainter>

namespace vellora::kit {

MgStyledLabel::MgStyledLabel(QString text, StyleOf style, QWidget* parent)
    : QLabel(std::move(text), parent), style_(std::move(style)) {
  applyStyle();
}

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
