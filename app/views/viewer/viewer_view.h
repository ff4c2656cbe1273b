#pragma once

#include "app/views/viewer/photo_viewer.h"
#include "app/views/viewer/viewer_page.h"
#include "app/views/viewer/viewer_parts.h"
#include "app/views/viewer/viewer_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vellora::views {

// The viewer over the library window's content: the section's items one at a time, full size,
// in the dark theme whatever the app's mode. The window makes one when an item becomes open,
// hands it a new ViewerPage on every rebuild (setPage) and deletes it when the open item is
// cleared. Keys the paging component leaves reach this view, which seeks and mutes an open
// video. UI thread only.
class ViewerView : public QWidget {
  Q_OBJECT

 public:
  explicit ViewerView(ViewerPage page, QWidget* parent = nullptr);
  ~ViewerView() override;

  // New inputs from the window: an index other than the last reported one restarts the strip
  // there; otherwise the strip keeps its page by key.
  void setPage(ViewerPage page);
  const ViewerPage& page() const { return page_; }

  ViewerState& state() { return *state_; }
  // The entries of the top bar's more menu for an item.
  std::vector<kit::AppMenuEntry> moreEntries(const library::MediaEntry& item);
  QfPhotoViewer* photoViewer() const { return photoViewer_; }
  ViewerCloudNotice* cloudNotice() const { return cloudNotice_; }
  ViewerDetailsPanel* detailsPanel() const { return details_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  images::ImageCache& cache() const;
  QfPhotoViewerConfig makeConfig();
  std::unique_ptr<images::ImageProvider> pageImage(int index, QSizeF box, double ratio);
  QWidget* customPage(int index, QfPhotoViewerPageState pageState, QWidget* parent);
  QWidget* topBar(int index, QWidget* parent);
  void onSpace(int index);
  void escape();
  void buildPhotoViewer();
  void updateCloudNotice();
  void updateDetails();
  void placeChildren();

  ViewerPage page_;
  std::unique_ptr<ViewerState> state_;
  QWidget* area_ = nullptr;
  QPointer<QfPhotoViewer> photoViewer_;
  ViewerCloudNotice* cloudNotice_ = nullptr;
  QPointer<ViewerDetailsPanel> details_;
  QString detailsKey_;
};

}  // namespace vellora::views
