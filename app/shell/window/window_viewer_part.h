#pragma once

#include "app/shell/window/window_collaborators.h"

#include <QPointer>
#include <QWidget>

namespace vellora::images {
class ViewerImageSource;
}

namespace vellora::views {
class VideoSourceFactory;
class ViewerView;
}  // namespace vellora::views

namespace vellora::shell {

class LibraryWindow;

// The real viewer over the window's column: a ViewerView made when an item opens, given a new
// page on every build while it stays open and deleted when the window hides the overlay. The
// image source must outlive it. UI thread only.
class WindowViewer final : public WindowViewerPart {
 public:
  WindowViewer(LibraryWindow& window, QWidget* parent, const images::ViewerImageSource& images,
               views::VideoSourceFactory* videos = nullptr);
  ~WindowViewer() override;
  QWidget* widget() override;
  void show(const views::SectionItems& items, int index) override;

 private:
  LibraryWindow& window_;
  const images::ViewerImageSource& images_;
  views::VideoSourceFactory* videos_;
  QPointer<QWidget> overlay_;
  QPointer<views::ViewerView> view_;
};

}  // namespace vellora::shell
