#pragma once

#include <QString>
#include <QWidget>

namespace vellora::gallery {

// A line of text in one of the kit's styles, painted the way the kit paints its own labels.
class GalleryText : public QWidget {
 public:
  GalleryText(QString text, double size, int weight, bool secondary = false);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  double size_;
  int weight_;
  bool secondary_;
};

// A section title (17/600) and a caption under a sample (12/400, secondary).
QWidget* heading(const QString& text);
QWidget* caption(const QString& text);

}  // namespace vellora::gallery
