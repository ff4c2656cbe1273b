#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vellora::kit {

// The kit's round progress indicator for a wait of unknown length: a three-quarter ring in the
// accent colour, 3 px wide, turning once a second (standing still under reduced motion). The
// turn runs only while the indicator is shown. UI thread only.
class MgActivityIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit MgActivityIndicator(int size = 28, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(size_, size_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  QVariantAnimation* turn_;
};

}  // namespace vellora::kit
