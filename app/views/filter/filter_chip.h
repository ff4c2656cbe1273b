#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vellora::kit {
class QfCloseButton;
}

namespace vellora::views {

// A removable chip of the filter bar: a 28 px pill with its label and a close button; Delete
// or Backspace remove it while the focus is inside it. Stands in for the kit's chip until it
// lands. UI thread only.
class FilterChip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 28;

  FilterChip(QString label, std::function<void()> onRemove, QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  kit::QfCloseButton* closeButton() const { return close_; }

  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString label_;
  std::function<void()> onRemove_;
  kit::QfCloseButton* close_;
};

}  // namespace vellora::views
