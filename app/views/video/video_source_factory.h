#pragma once

#include "app/library/library_locator.h"
#include "app/library/media_entry.h"
#include "app/views/video/video_player_handle.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::views {

class CloudVideoSigner;

// Makes the handle of a video item: a cloud-only item plays from a signed address of its
// original, any other from its file on this computer. Answers none (after logging what went
// wrong, never an address) when there is nothing to play. UI thread only.
class VideoSourceFactory {
 public:
  using Locate =
      std::function<QCoro::Task<std::optional<library::LibraryFileLocation>>(QString key)>;

  struct Collaborators {
    Locate locate;                       // LibraryLocator::locate
    CloudVideoSigner* signer = nullptr;  // none: cloud-only videos do not play
    VideoPlayerHandle::Collaborators players;
  };

  explicit VideoSourceFactory(Collaborators collaborators)
      : collaborators_(std::move(collaborators)) {}
  virtual ~VideoSourceFactory() = default;

  virtual QCoro::Task<std::shared_ptr<VideoPlayerHandle>> create(library::MediaEntry item);
  // The absolute path of the item's file, when the key resolves, its folder is available and
  // the file is not marked missing.
  QCoro::Task<std::optional<QString>> localFile(library::MediaEntry item);

 private:
  Collaborators collaborators_;
};

}  // namespace vellora::views
