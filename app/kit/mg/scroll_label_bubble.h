#pragma once

#include <QString>
#include <QWidget>

namespace vellora::kit {

class QfTransition;

// The bubble beside a dragged scrollbar thumb: one line of 12 px tabular text with an
// ellipsis, 8 px of padding left and right and 4 px top and bottom, in the theme's tooltip box
// with radius 4 (else the menu fill with a 1-pixel control border, radius 4 and a soft shadow
// of the text colour). It fades in over 120 ms, ignores the pointer and is not announced.
// UI thread only.
class MgScrollLabelBubble : public QWidget {
  Q_OBJECT

 public:
  explicit MgScrollLabelBubble(QWidget* parent);

  const QString& text() const { return text_; }
  void setText(QString text);
  double opacity() const;
  // Ends the fade-in at once (previews such as the gallery).
  void finishFadeIn();

  // The bubble's size for its text, at most `maxWidth` wide.
  QSize sizeFor(double maxWidth) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QfTransition* fadeIn_;
};

}  // namespace vellora::kit
