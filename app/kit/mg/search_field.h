#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace vellora::kit {

class MgIconButton;

// The kit's one-line search input: the search icon at 16 px before the text, the placeholder
// (also the accessible label) while empty, and, while there is text, a clear button (the close
// icon, 24 px, with the kit's clear tooltip). It draws the kit text field's box and border
// (MgTextField::borderFor) around its own row, so that the 24 px button fits the 32 px field
// and the field keeps its height when the button appears.
//
// Every edit calls on changed. Clearing (the button, or Escape while there is text) empties the
// text with the caret at 0 and calls on changed with "". With empty text Escape passes on to
// the enclosing controls. With autofocus the input takes the focus when first shown.
// UI thread only.
class MgSearchField : public QWidget {
  Q_OBJECT

 public:
  MgSearchField(QString placeholder, std::function<void(const QString&)> onChanged,
                bool autofocus = true, QWidget* parent = nullptr);

  QLineEdit* input() const { return input_; }
  MgIconButton* clearButton() const { return clear_; }
  QString text() const;
  void clear();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateColours();

  std::function<void(const QString&)> onChanged_;
  bool autofocus_;
  bool focusedOnce_ = false;
  QLineEdit* input_;
  MgIconButton* clear_;
};

}  // namespace vellora::kit
