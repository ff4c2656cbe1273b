#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace vellora::kit {

class MgScrollbar;

// The sidebar's frame, filled with the palette's panel colour and announced as one container
// with the frame's label. From the top: when the window's title bar overlaps the sidebar, a
// 28-pixel strip that belongs to the title bar (a double click runs the platform's title-bar
// double-click action); the children in a vertical scrolling list with the kit scrollbar,
// followed by 8 px of space; a divider; the footer with 4 px of padding on every side.
// UI thread only.
class MgSidebarFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTitleBarStrip = 28;

  // Takes the children and the footer. `titleBarOverlaps`: the window draws its title bar over
  // the sidebar. `onTitleBarDoubleClick`: the window control's title-bar double-click action.
  MgSidebarFrame(QList<QWidget*> children, QWidget* footer, bool titleBarOverlaps,
                 std::function<void()> onTitleBarDoubleClick, QString accessibilityLabel,
                 QWidget* parent = nullptr);

  QWidget* titleBarStrip() const { return strip_; }
  QScrollArea* list() const { return list_; }
  // The kit scrollbar, or null on a platform that keeps the toolkit's own.
  MgScrollbar* scrollbar() const { return scrollbar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* strip_ = nullptr;
  QScrollArea* list_;
  MgScrollbar* scrollbar_;
};

}  // namespace vellora::kit
