#pragma once

#include "app/kit/theme/kit_enums.h"
#include "app/library/media_entry.h"
#include "app/views/albums/album_picker_panel.h"
#include "app/views/albums/album_use_cases.h"
#include "app/views/data/album_list.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::views {

// The album commands of the library window, the sidebar and the viewer, with their dialogs,
// toasts and log lines ("álbuns: ..."). `context` is the widget the command was started from:
// dialogs and toasts open over its window, and once it is gone (after any wait) nothing more
// is shown. Failures are logged and told in a toast, never thrown. Holds no state between
// commands; its collaborators must outlive it. UI thread only.
class AlbumActions {
 public:
  AlbumActions(CreateAlbumUseCase& create, RenameAlbumUseCase& rename, DeleteAlbumUseCase& remove,
               AddToAlbumUseCase& add, RemoveFromAlbumUseCase& takeOut, SetAlbumCoverUseCase& cover,
               ReorderAlbumsUseCase& reorder, kit::MgToastController& toasts)
      : create_(create),
        rename_(rename),
        delete_(remove),
        add_(add),
        takeOut_(takeOut),
        cover_(cover),
        reorder_(reorder),
        toasts_(toasts) {}

  // Renames the album; a refused name is told in an error toast. True when the name changed.
  QCoro::Task<bool> renameAlbum(QPointer<QWidget> context, AlbumSummary album, QString name);
  // Asks first; true when the album was deleted (its items stay in the library).
  QCoro::Task<bool> deleteAlbum(QPointer<QWidget> context, AlbumSummary album);
  // Opens the album picker (300 wide) at `anchor` (the context's box when none), then adds
  // the entries to the chosen album, or makes a new album with them.
  QCoro::Task<> chooseAlbumAndAdd(QPointer<QWidget> context, std::vector<AlbumSummary> albums,
                                  std::optional<QRectF> anchor, AlbumCoverThumbnails thumbnails,
                                  std::vector<library::MediaEntry> entries);
  QCoro::Task<> addToAlbum(QPointer<QWidget> context, qint64 albumId,
                           std::vector<library::MediaEntry> entries, QString albumName);
  // Asks for a name and makes the album, then puts the entries in it; the new album's id, or
  // none when nothing was made.
  QCoro::Task<std::optional<qint64>> createAlbum(QPointer<QWidget> context,
                                                 std::vector<library::MediaEntry> entries);
  // Takes the entries out, with Undo in the toast.
  QCoro::Task<> removeFromAlbum(QPointer<QWidget> context, AlbumSummary album,
                                std::vector<library::MediaEntry> entries);
  QCoro::Task<> setCover(QPointer<QWidget> context, AlbumSummary album, library::MediaEntry entry);
  // Saves the sidebar's new order; a failure is only logged. True when it was saved.
  QCoro::Task<bool> reorderAlbums(std::vector<qint64> albumIds);

  static constexpr double kPickerWidth = 300;

 private:
  void toast(const QPointer<QWidget>& context, const QString& message, kit::MgToastKind kind,
             std::function<void()> action = {});

  CreateAlbumUseCase& create_;
  RenameAlbumUseCase& rename_;
  DeleteAlbumUseCase& delete_;
  AddToAlbumUseCase& add_;
  RemoveFromAlbumUseCase& takeOut_;
  SetAlbumCoverUseCase& cover_;
  ReorderAlbumsUseCase& reorder_;
  kit::MgToastController& toasts_;
};

}  // namespace vellora::views
