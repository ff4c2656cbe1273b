#pragma once

#include <QPointer>
#include <QWidget>

namespace vellora::kit {

// The panel of a popover: its content on a card in the palette's background colour, radius 8,
// edged with a 1 px line of the text colour at alpha 0.14 and lifted by an elevation-8 shadow of
// the text colour at alpha 0.3. The content is clipped to the card's rounded shape. The shadow
// lies outside the card, so a companion widget draws it in the layer that holds the popover's
// box, just beneath the box. Size and place come from the popover route. UI thread only.
class MgPopoverSurface : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kRadius = 8;
  static constexpr double kElevation = 8;

  explicit MgPopoverSurface(QWidget* content, QWidget* parent = nullptr);
  ~MgPopoverSurface() override;

  QWidget* content() const { return content_; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeShadow();

  QWidget* content_;
  QWidget* edge_;
  QPointer<QWidget> shadow_;
  QPointer<QWidget> box_;  // the widget whose geometry the shadow follows
};

}  // namespace vellora::kit
