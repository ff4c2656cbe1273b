#pragma once

#include "app/library/images/viewer_cloud_image.h"
#include "app/views/viewer/viewer_page.h"
#include "app/views/viewer/viewer_video.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vellora::views {

using CloudImageStates = QHash<QString, images::ViewerCloudImageState>;

// The viewer's own state for one opening: the generation that keys the page strip, the last
// position reported to the window, the published states of cloud photos and the video
// controller. UI thread only.
class ViewerState : public QObject {
  Q_OBJECT

 public:
  // Takes the window's index and runs syncVideoController once.
  explicit ViewerState(const ViewerPage& page, QObject* parent = nullptr);
  ~ViewerState() override;

  // New inputs from the window: an index other than the last reported one restarts the strip
  // there (a new generation). Then the video controller follows. True when the generation
  // changed.
  bool update(const ViewerPage& page);
  // Hands the current item to the video controller when it is a video that may open, else
  // nothing (which closes any open video).
  void syncVideoController(const ViewerPage& page);

  int generation() const { return generation_; }
  int lastReportedIndex() const { return lastReportedIndex_; }
  void setLastReportedIndex(int index) { lastReportedIndex_ = index; }
  ViewerVideoController& videoController() { return *video_; }

  const CloudImageStates& cloudImageStates() const { return cloudStates_; }
  // A cloud photo's report: publishes a new map after the current frame, unless the map
  // already holds that state.
  void reportCloudImage(const QString& key, images::ViewerCloudImageState state);

 signals:
  void cloudImageStatesChanged();

 private:
  int generation_ = 0;
  int lastReportedIndex_ = 0;
  CloudImageStates cloudStates_;
  std::unique_ptr<ViewerVideoController> video_;
};

}  // namespace vellora::views
