/*
 * Renders the small pictures that go with a media item: a thumbnail, and a larger preview where
 * the original is big enough to need one. Both go through the same routine, which locates the file
 * in the library and asks the media source for one size. A picture that cannot be made is reported
 * as nullopt.
 */
#include "app/backup/engine/backup_engine.h"

#include <algorithm>
#include <exception>

namespace vellora::backup {

bool needsPreview(const library::MediaEntry& item, qint64 size) {
  if (item.kind() == library::MediaKind::video) return false;
  // A size of 0 or less means unknown and falls through to the dimensions. A known size of 400,000
  // bytes returns false whatever the dimensions are.
  if (size > 0 && size <= 524'288) return false;
  const int longest = std::max(item.width(), item.height());
  // When both dimensions are 0 they are unknown, and a preview is made.
  return longest == 0 || longest > BackupEngine::kPreviewPixels;
}

QCoro::Task<std::optional<QByteArray>> BackupEngine::thumbnailOf(library::MediaEntry item,
                                                                 qint64 pixels) {
  if (sources_.media == nullptr) co_return std::nullopt;
  try {
    auto locating = library_.locate(item.key());
    const std::optional<library::LibraryFileLocation> location = co_await std::move(locating);
    // The path is used only while its root is available and the row is not marked missing.
    if (!location || !location->root.available || location->row.missingSince) {
      co_return std::nullopt;
    }
    auto rendering = sources_.media->thumbnailsFor(location->path, {pixels});
    const std::optional<QList<QByteArray>> rendered = co_await std::move(rendering);
    // An empty list or an empty picture counts as not rendered.
    if (rendered && !rendered->isEmpty() && !rendered->front().isEmpty()) {
      const std::optional<QByteArray> bytes = rendered->front();
      co_return bytes;
    }
  } catch (const std::exception&) {
    // A picture the host cannot render goes without this object.
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> BackupEngine::makeThumbnail(library::MediaEntry item) {
  auto rendering = thumbnailOf(std::move(item), kThumbnailPixels);
  const std::optional<QByteArray> bytes = co_await std::move(rendering);
  co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> BackupEngine::makePreview(library::MediaEntry item,
                                                                 qint64 size) {
  if (!needsPreview(item, size)) co_return std::nullopt;
  auto rendering = thumbnailOf(std::move(item), kPreviewPixels);
  const std::optional<QByteArray> bytes = co_await std::move(rendering);
  co_return bytes;
}

}  // namespace vellora::backup
