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
// and dark. Text, wrapping and interaction stay QLabel's. UI thread only.
class MgStyledLabel : public QLabel {
  Q_OBJECT

 public:
  using StyleOf = std::function<QfTextStyle(const QWidget* place)>;

  MgStyledLabel(QString text, StyleOf style, QWidget* parent = nullptr);

  // The style as last applied.
  const QfTextStyle& textStyle() const { return applied_; }
  void setUnderlined(bool underlined);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyStyle();

  StyleOf style_;
  QfTextStyle applied_;
  bool applying_ = false;
  bool underlined_ = false;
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
