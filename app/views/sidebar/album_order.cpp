/*
 * Works out the album order after a drop and hands it to a saver, which forwards it to the album
 * actions.
 */
#include "app/views/sidebar/album_order.h"

#include "app/views/albums/album_actions.h"

#include <algorithm>

namespace vellora::views {

std::optional<std::vector<qint64>> reorderedAlbumIds(const std::vector<qint64>& ids, qint64 dragged,
                                                     qint64 target) {
  if (dragged == target) return std::nullopt;
  const auto from = std::find(ids.begin(), ids.end(), dragged);
  const auto to = std::find(ids.begin(), ids.end(), target);
  if (from == ids.end() || to == ids.end()) return std::nullopt;
  // The index is taken before the removal, so a drop downwards lands after the target and one
  // upwards before it: in 1, 2, 3, 4, dropping 1 on 3 gives 2, 3, 1, 4, and 4 on 2 gives 1, 4, 2,
  // 3.
  const auto targetIndex = std::distance(ids.begin(), to);
  std::vector<qint64> next = ids;
  next.erase(next.begin() + std::distance(ids.begin(), from));
  next.insert(next.begin() + std::min<std::ptrdiff_t>(targetIndex, std::ssize(next)), dragged);
  return next;
}

QCoro::Task<bool> AlbumActionsOrderSaver::reorderAlbums(std::vector<qint64> ids) {
  auto saving = actions_.reorderAlbums(std::move(ids));
  co_return co_await std::move(saving);
}

QCoro::Task<bool> moveDroppedAlbum(AlbumOrderSaver& saver, const std::vector<AlbumSummary>& albums,
                                   qint64 dragged, qint64 target) {
  std::vector<qint64> ids;
  ids.reserve(albums.size());
  for (const AlbumSummary& album : albums) ids.push_back(album.id);
  std::optional<std::vector<qint64>> next = reorderedAlbumIds(ids, dragged, target);
  // A drop on itself or with an unknown id never reaches the saver.
  if (!next) co_return false;
  auto saving = saver.reorderAlbums(std::move(*next));
  co_return co_await std::move(saving);
}

}  // namespace vellora::views
