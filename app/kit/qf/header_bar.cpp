#include "app/kit/qf/header_bar.h"

#include "app/kit/qf/palette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vellora::kit {

QfHeaderBar::QfHeaderBar(QWidget* title, QList<QWidget*> leading, QList<QWidget*> trailing,
                         QWidget* parent)
    : QWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  // The bottom line is part of the bar: the row sits above it.
  row->setContentsMargins(8, 0, 8, 1);
  row->setSpacing(2);
  for (QWidget* view : leading) row->addWidget(view, 0, Qt::AlignVCenter);
  if (!leading.isEmpty()) {
    // A widget, not a spacer item: the layout puts its spacing only between real widgets.
    auto* gap = new QWidget(this);
    gap->setFixedSize(4, 1);
    row->addWidget(gap);
  }
  if (title) {
    title->setSizePolicy(QSizePolicy::Expanding, title->sizePolicy().verticalPolicy());
    row->addWidget(title, 1, Qt::AlignVCenter);
  } else {
    row->addStretch(1);
  }
  for (QWidget* view : trailing) row->addWidget(view, 0, Qt::AlignVCenter);
}

void QfHeaderBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QfPalette& palette = QfPalette::of(this);
  painter.fillRect(rect(), palette.background().toQColor());
  painter.fillRect(QRectF(0, height() - 1, width(), 1), palette.divider().toQColor());
}

}  // namespace vellora::kit
