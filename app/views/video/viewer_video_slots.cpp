#include "app/views/video/viewer_video_slots.h"

#include "app/kit/qf/photo_viewer_overlays.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/image_stream.h"
#include "app/views/video/video_source_factory.h"
#include "app/views/video/viewer_video_controls.h"
#include "app/views/video/viewer_video_page.h"

#include <QPointer>

namespace vellora::views {

namespace {

// Keeps the page's still picture coming for as long as the page lives.
class StillFeed final : public QObject {
 public:
  StillFeed(const images::ImageProvider& still, images::ImageCache& cache, ViewerVideoPage* page)
      : QObject(page) {
    QPointer<ViewerVideoPage> target = page;
    images::ImageListener listener;
    listener.onImage = [target](const images::DecodedImage& image) {
      if (target && image && !image->isNull()) target->setStill(image->frames.first());
    };
    // A still that fails leaves the page empty: the viewer's background shows.
    listener.onError = [](const images::ImageError&) {};
    subscription_ = still.resolve(cache)->listen(std::move(listener));
  }

 private:
  images::ImageSubscription subscription_;
};

}  // namespace

PlaybackViewerVideo::PlaybackViewerVideo(VideoSourceFactory& sources) : controller_(sources) {}

PlaybackViewerVideo::~PlaybackViewerVideo() {
  controller_.dispose();
}

void PlaybackViewerVideo::openItem(std::optional<library::MediaEntry> item) {
  // Runs on by itself; the controller checks after every wait that it still wants the result.
  controller_.openItem(std::move(item));
}

void PlaybackViewerVideo::seekBy(qint64 ms) {
  controller_.seekBy(std::chrono::milliseconds(ms));
}

bool PlaybackViewerVideo::handleKey(const QKeyEvent& event, bool rightToLeft) {
  return handleViewerVideoKey(controller_, event, rightToLeft);
}

ViewerVideoSlots makeViewerVideoSlots(VideoSourceFactory& sources) {
  ViewerVideoSlots parts;
  parts.makeController = [&sources]() -> std::unique_ptr<ViewerVideoController> {
    return std::make_unique<PlaybackViewerVideo>(sources);
  };
  parts.page = [](const ViewerVideoPageArgs& args, QWidget* parent) -> QWidget* {
    auto* playback = dynamic_cast<PlaybackViewerVideo*>(args.controller);
    ViewerVideoPage::Inputs inputs;
    inputs.item = args.item;
    inputs.controller = playback ? &playback->controller() : nullptr;
    inputs.isCurrent = args.isCurrent;
    inputs.openInSystemPlayer = args.openInSystemPlayer;
    inputs.videoUnavailable = args.videoUnavailable;
    auto* page = new ViewerVideoPage(std::move(inputs), parent);
    if (args.still && args.cache) new StillFeed(*args.still, *args.cache, page);
    return page;
  };
  parts.controls = [](const library::MediaEntry&, ViewerVideoController& controller,
                      QWidget* parent) -> QWidget* {
    auto* playback = dynamic_cast<PlaybackViewerVideo*>(&controller);
    if (!playback) return nullptr;
    // Made under the viewer, where its texts are found; the backdrop then takes it.
    auto* controls = new ViewerVideoControls(&playback->controller(), parent);
    return new kit::QfPhotoViewerBottomBar(controls, parent);
  };
  return parts;
}

}  // namespace vellora::views
