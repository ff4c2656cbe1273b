/*
 * Turns a library item into a player handle by choosing between two sources. A cloud item with a
 * content id is signed and plays from the resulting address; any other item goes through
 * localFile(), which asks the locator for a path. A std::exception from signing or locating is
 * logged and becomes an empty answer, so callers test for null instead of catching it.
 */
#include "app/views/video/video_source_factory.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/views/video/cloud_video_signer.h"

using namespace Qt::StringLiterals;

namespace vellora::views {

QCoro::Task<std::shared_ptr<VideoPlayerHandle>> VideoSourceFactory::create(
    library::MediaEntry item) {
  const std::optional<QString> contentId = item.contentId();
  // A cloud item without a content id falls through to the local lookup.
  if (item.origin() == library::MediaOrigin::cloud && contentId) {
    QString address;
    try {
      if (!collaborators_.signer) throw std::logic_error("no signer");
      auto signing = collaborators_.signer->signedUrl(*contentId);
      address = co_await std::move(signing);
    } catch (const std::exception& error) {
      // Logs the error's type name, not its text, which could carry an address.
      core::logLine(u"vídeo",
                    u"falha ao assinar a leitura da nuvem: "_s + core::errorTypeName(error));
      co_return std::shared_ptr<VideoPlayerHandle>();
    }
    co_return std::make_shared<VideoPlayerHandle>(address, collaborators_.players);
  }
  auto finding = localFile(item);
  const std::optional<QString> path = co_await std::move(finding);
  if (!path) co_return std::shared_ptr<VideoPlayerHandle>();
  co_return std::make_shared<VideoPlayerHandle>(*path, collaborators_.players);
}

QCoro::Task<std::optional<QString>> VideoSourceFactory::localFile(library::MediaEntry item) {
  const QString key = item.key();
  std::optional<library::LibraryFileLocation> location;
  try {
    auto locating = collaborators_.locate(key);
    location = co_await std::move(locating);
  } catch (const std::exception& error) {
    core::logLine(u"vídeo", u"falha ao abrir o arquivo de "_s + key + u": "_s +
                                QString::fromUtf8(error.what()));
    co_return std::nullopt;
  }
  if (!location || !location->root.available || location->row.missingSince || item.isMissing()) {
    co_return std::nullopt;
  }
  co_return location->path;
}

}  // namespace vellora::views
