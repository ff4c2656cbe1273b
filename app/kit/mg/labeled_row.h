#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vellora::kit {

// A settings row: a title (14/400) over an optional description (12, secondary text, 2 px
// below), and a control. From 440 px wide the label block and the control sit side by side,
// vertically centred, 16 px apart, the control at most half the width; narrower, the control
// goes 8 px under the label block, aligned to the start. 4 px of padding above and below, at
// least 36 px high; the height follows the width. UI thread only.
class MgLabeledRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSideBySideWidth = 440;
  static constexpr int kMinHeight = 36;

  MgLabeledRow(QString title, std::optional<QString> description, QWidget* control,
               QWidget* parent = nullptr);

  QWidget* control() const { return control_; }
  bool isSideBySide() const { return width() >= kSideBySideWidth; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Boxes {
    QRect title;
    QRect description;
    QRect control;
    int height = 0;
  };
  Boxes arrange(int width) const;
  void applyStyles();

  QLabel* title_;
  QLabel* description_ = nullptr;
  QPointer<QWidget> control_;
};

}  // namespace vellora::kit
