#pragma once

#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/text_style.h"

#include <QLabel>
#include <QWidget>

#include <functional>

namespace vellora::kit {

// A label in a kit text style. The style is a function of the label's place, asked again
// whenever the theme above it changes (a new parent or palette), so the label follows light
// and dark. Text, wrapping and interaction stay QLabel's, unless the lines are limited
// (setMaxLines): then the label lays its text out itself on at most that many lines, the last
// one ending in an ellipsis. UI thread only.
class MgStyledLabel : public QLabel {
  Q_OBJECT

 public:
  using StyleOf = std::function<QfTextStyle(const QWidget* place)>;

  MgStyledLabel(QString text, StyleOf style, QWidget* parent = nullptr);

  // The style as last applied.
  const QfTextStyle& textStyle() const { return applied_; }
  void setUnderlined(bool underlined);

  // At most `lines` lines, broken at word boundaries (inside a word when one is too long), the
  // last one elided; 0 (the default) leaves the text to QLabel.
  void setMaxLines(int lines);
  int maxLines() const { return maxLines_; }
  // The lines shown at a content width while the lines are limited.
  QStringList shownLines(int width) const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyStyle();
  double lineSpacing() const;

  StyleOf style_;
  QfTextStyle applied_;
  bool applying_ = false;
  bool underlined_ = false;
  int maxLines_ = 0;
};

// A kit icon of a fixed size in a colour taken from the palette of its place. UI thread only.
class MgIconView : public QWidget {
  Q_OBJECT

 public:
  using ColorOf = std::function<QfColor(const QfPalette& palette)>;

  MgIconView(QfIcons icon, int size, ColorOf color, QWidget* parent = nullptr);

  QfIcons icon() const { return icon_; }
  QfColor color() const { return color_(QfPalette::of(this)); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QfIcons icon_;
  int size_;
  ColorOf color_;
};

}  // namespace vellora::kit
