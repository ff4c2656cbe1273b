#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vellora::kit {

class MgIconButton;

// A panel with a title and a close button: a 44-pixel header (8 px of padding left and right,
// no fill, a 1-pixel divider line below) holding the title (14 px, weight 600, one line, 4 px
// from the start, announced as a heading) and a close icon button, then the body taking the
// rest of the height. UI thread only.
class MgPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeaderHeight = 44;

  // Takes `body`.
  MgPanel(QString title, std::function<void()> onClose, QWidget* body, QWidget* parent = nullptr);

  QWidget* body() const { return body_; }
  MgIconButton* closeButton() const { return close_; }
  QWidget* heading() const { return heading_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* body_;
  QWidget* heading_;
  MgIconButton* close_;
};

}  // namespace vellora::kit
