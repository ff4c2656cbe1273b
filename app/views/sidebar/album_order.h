#pragma once

#include "app/views/data/album_list.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::views {

// The album ids after the album `dragged` was dropped on the album `target`: the dragged id
// taken out of its place and put at the index the target had before that. None when either
// id is not in the list or both are the same.
std::optional<std::vector<qint64>> reorderedAlbumIds(const std::vector<qint64>& ids, qint64 dragged,
                                                     qint64 target);

// Where a new album order is saved (the album actions).
class AlbumOrderSaver {
 public:
  virtual ~AlbumOrderSaver() = default;
  // Answers whether the new order was saved.
  virtual QCoro::Task<bool> reorderAlbums(std::vector<qint64> ids) = 0;
};

class AlbumActions;

// The album commands as the sidebar's saver: the order goes to AlbumActions.reorderAlbums,
// which logs a failure. The actions must outlive it.
class AlbumActionsOrderSaver final : public AlbumOrderSaver {
 public:
  explicit AlbumActionsOrderSaver(AlbumActions& actions) : actions_(actions) {}
  QCoro::Task<bool> reorderAlbums(std::vector<qint64> ids) override;

 private:
  AlbumActions& actions_;
};

// Saves the order of `albums` (the sidebar's, in album order) after `dragged` was dropped on
// `target`; answers whether it was saved (false without saving when there is nothing to move).
QCoro::Task<bool> moveDroppedAlbum(AlbumOrderSaver& saver, const std::vector<AlbumSummary>& albums,
                                   qint64 dragged, qint64 target);

}  // namespace vellora::views
