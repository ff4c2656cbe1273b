#pragma once

#include <QPointer>
#include <QWidget>

namespace vellora::kit {

// A box of the current width whose content is laid out at the full content width, aligned to
// the box's left or right edge and clipped, so that opening and closing slides the pane rather
// than squeezing its content. While the visible flag is off the content stays built but takes
// no keyboard focus and no input (it is disabled). UI thread only.
class MgCollapsiblePane : public QWidget {
  Q_OBJECT

 public:
  // `alignment`: Qt::AlignRight for a pane that slides in from the left (the sidebar),
  // Qt::AlignLeft for one that slides in from the right (the inspector). Takes `content`.
  MgCollapsiblePane(QWidget* content, Qt::Alignment alignment, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  double currentWidth() const { return currentWidth_; }
  double contentWidth() const { return contentWidth_; }
  bool paneVisible() const { return paneVisible_; }

  void setCurrentWidth(double width);
  void setContentWidth(double width);
  void setPaneVisible(bool visible);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeContent();

  QPointer<QWidget> content_;
  Qt::Alignment alignment_;
  double currentWidth_ = 0;
  double contentWidth_ = 0;
  bool paneVisible_ = true;
};

}  // namespace vellora::kit
