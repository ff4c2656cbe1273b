#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace vellora::kit {

// A bar 44 high on the background colour, 8 pixels of padding left and right, with a 1-pixel
// divider line along its bottom edge only. One row, vertically centred, children 2 apart: the
// leading views, 4 more pixels when there are any, the title taking the remaining width aligned
// to the start, then the trailing views. The bar owns the views it is given. UI thread only.
class QfHeaderBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 44;

  QfHeaderBar(QWidget* title, QList<QWidget*> leading = {}, QList<QWidget*> trailing = {},
              QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellora::kit
