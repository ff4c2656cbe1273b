/*
 * Runs the album commands as coroutines over the use cases and turns their answers into dialogs,
 * toasts, log lines and return values. The picker leads to addToAlbum() or to createAlbum(), which
 * itself goes on to addToAlbum() when there are entries to store. An exception from a use case is
 * caught and logged here, while a refused name comes back as a value and is worded by
 * albumNameErrorMessage(). The starting widget can be destroyed while a command is suspended, so
 * its QPointer is tested again after a wait before it is used.
 */
#include "app/views/albums/album_actions.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/popover_route.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/views/albums/album_name_dialog.h"

#include <memory>

namespace vellora::views {
namespace {

const QString kAlbumActionsArea = QStringLiteral("álbuns");

// `what` completes the Portuguese phrase, so it has to be an infinitive: "criar" gives "falha ao
// criar: " and then the error's type name. Only that name is written, not the exception's message.
void logFailure(const QString& what, const std::exception_ptr& error) {
  core::logLine(kAlbumActionsArea, QStringLiteral("falha ao ") + what + QStringLiteral(": ") +
                                       core::errorTypeName(error));
}

// Keeps the order of the entries and does not drop duplicates.
QStringList keysOf(const std::vector<library::MediaEntry>& entries) {
  QStringList keys;
  keys.reserve(qsizetype(entries.size()));
  for (const library::MediaEntry& entry : entries) keys << entry.key();
  return keys;
}

// What the new-album dialog made: kept until the command ends.
struct MadeAlbum {
  // Empty until the create use case has answered with an id; createAlbum() reads that as nothing
  // made.
  std::optional<qint64> id;
  QString name;
};

// The submit work of the new-album dialog. A returned text is shown under the field and leaves the
// dialog open; none lets it close. `made` and `texts` are taken by value so that the coroutine
// frame keeps both alive even if the dialog and its callback go away during the wait.
QCoro::Task<std::optional<QString>> submitNewAlbum(
    CreateAlbumUseCase& create, std::shared_ptr<MadeAlbum> made,
    std::shared_ptr<const l10n::AppLocalizations> texts, QString text) {
  CreateAlbumResult result;
  std::exception_ptr failure;
  try {
    result = co_await create.call(text);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("criar"), failure);
    co_return texts->albumCreateFailed();
  }
  // The result holds either a name error or the new id, so the error has to be ruled out first:
  // std::get<qint64> throws when the variant holds the other type.
  if (const auto* error = std::get_if<AlbumNameError>(&result))
    co_return albumNameErrorMessage(*texts, *error);
  made->id = std::get<qint64>(result);
  // The use case got the text as typed; the trimmed form is kept for the later toast, so "  Praia
  // " is told as "Praia".
  made->name = text.trimmed();
  co_return std::nullopt;
}

// Undo of a take-out: the keys go back with a new added time, without a toast.
QCoro::Task<> putBack(AddToAlbumUseCase& add, qint64 albumId, QStringList keys) {
  std::exception_ptr failure;
  try {
    co_await add.call(albumId, std::move(keys));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure(QStringLiteral("desfazer o tirar do álbum"), failure);
}

}  // namespace

// With the widget gone the message and its action are dropped, so callers that already hold their
// texts need no check of their own.
void AlbumActions::toast(const QPointer<QWidget>& context, const QString& message,
                         kit::MgToastKind kind, std::function<void()> action) {
  if (context) toasts_.show(context, message, kind, std::move(action));
}

QCoro::Task<bool> AlbumActions::renameAlbum(QPointer<QWidget> context, AlbumSummary album,
                                            QString name) {
  RenameAlbumResult result;
  std::exception_ptr failure;
  try {
    result = co_await rename_.call(album.id, std::move(name));
  } catch (...) {
    failure = std::current_exception();
  }
  // The log line is written even when the widget is gone; only the toast depends on it.
  if (failure) {
    logFailure(QStringLiteral("renomear"), failure);
    if (context)
      toast(context, l10n::AppLocalizations::of(context)->albumRenameFailed(),
            kit::MgToastKind::error);
    co_return false;
  }
  // A refused name is an ordinary answer: it gets a toast but no log line. The return value comes
  // from the use case alone, so a rename that succeeded still answers true after the widget has
  // gone.
  if (result.error && context) {
    toast(context, albumNameErrorMessage(*l10n::AppLocalizations::of(context), *result.error),
          kit::MgToastKind::error);
  }
  co_return result.succeeded;
}

QCoro::Task<bool> AlbumActions::deleteAlbum(QPointer<QWidget> context, AlbumSummary album) {
  if (!context) co_return false;
  // Fetched before the first wait and reused after it, so the later toasts need not look the texts
  // up through a widget that may no longer exist.
  const auto texts = l10n::AppLocalizations::of(context);
  const bool confirmed = co_await kit::showConfirmDialog(
      context, texts->deleteAlbum(), texts->deleteAlbumMessage(),
      texts->deleteAlbumTitle(album.name), l10n::MarrowgateLocalizations::of(context)->cancel());
  // From here the user has agreed, and the deletion goes on even if the widget disappears; toast()
  // then simply shows nothing.
  if (!confirmed) co_return false;
  std::exception_ptr failure;
  try {
    co_await delete_.call(album.id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("apagar"), failure);
    toast(context, texts->albumChangeFailed(), kit::MgToastKind::error);
    co_return false;
  }
  toast(context, texts->albumDeletedMessage(album.name), kit::MgToastKind::info);
  co_return true;
}

QCoro::Task<> AlbumActions::chooseAlbumAndAdd(QPointer<QWidget> context,
                                              std::vector<AlbumSummary> albums,
                                              std::optional<QRectF> anchor,
                                              AlbumCoverThumbnails thumbnails,
                                              std::vector<library::MediaEntry> entries) {
  if (entries.empty() || !context) co_return;
  // The panel tells its choice here and closes the popover; a dismissal leaves it empty.
  auto chosen = std::make_shared<std::optional<AlbumPick>>();
  kit::MgPopoverRoute::Options options;
  options.anchor = anchor;
  options.requestedWidth = kPickerWidth;
  options.label = l10n::AppLocalizations::of(context)->addToAlbum();
  // Called by the route to build its content. The list is moved into the closure, and `chosen` is
  // shared with this coroutine because the choice is made inside the panel but read after the
  // popover has closed.
  options.content = [albums = std::move(albums), thumbnails, chosen](QWidget* route) -> QWidget* {
    QPointer<QWidget> owner = route;
    return new AlbumPickerPanel(
        albums, thumbnails,
        [owner, chosen](const AlbumPick& pick) {
          *chosen = pick;
          // Finishing the route is what resumes the wait below, so the choice is stored first. The
          // value passed here is not read; the choice travels through `chosen`.
          if (auto* layer = qobject_cast<kit::OverlayLayer*>(owner.data()))
            layer->finish(QVariant(true));
        },
        route);
  };
  co_await kit::MgPopoverRoute::open(context, std::move(options));
  // Two levels of empty: no pick at all means the popover was dismissed, while a pick without an
  // album is the "new album" row and leads to createAlbum().
  if (!*chosen || !context) co_return;
  const AlbumPick pick = **chosen;
  if (pick.album) {
    co_await addToAlbum(context, pick.album->id, std::move(entries), pick.album->name);
  } else {
    co_await createAlbum(context, std::move(entries));
  }
}

QCoro::Task<> AlbumActions::addToAlbum(QPointer<QWidget> context, qint64 albumId,
                                       std::vector<library::MediaEntry> entries,
                                       QString albumName) {
  if (entries.empty()) co_return;
  AddToAlbumResult result;
  std::exception_ptr failure;
  try {
    result = co_await add_.call(albumId, keysOf(entries));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("adicionar"), failure);
    if (context)
      toast(context, l10n::AppLocalizations::of(context)->albumChangeFailed(),
            kit::MgToastKind::error);
    co_return;
  }
  // The entries are already in the album at this point; a missing widget only costs the toast.
  if (!context) co_return;
  const auto texts = l10n::AppLocalizations::of(context);
  // The count shown is the one the use case answered, not the number of entries passed in. Entries
  // that were all in the album already get their own text, still as a success.
  toast(context,
        result.allAlreadyIn ? texts->allItemsAlreadyInAlbum(albumName)
                            : texts->albumItemsAddedToast(result.added, albumName),
        kit::MgToastKind::success);
}

QCoro::Task<std::optional<qint64>> AlbumActions::createAlbum(
    QPointer<QWidget> context, std::vector<library::MediaEntry> entries) {
  if (!context) co_return std::nullopt;
  const auto texts = l10n::AppLocalizations::of(context);
  std::optional<QString> message;
  // The message speaks of the selection, so it is left out when the album is made without entries.
  if (!entries.empty()) message = texts->newAlbumSelectionMessage(qint64(entries.size()));
  auto made = std::make_shared<MadeAlbum>();
  CreateAlbumUseCase& create = create_;
  AlbumNameSubmit onSubmit = [&create, made, texts](QString text) {
    return submitNewAlbum(create, made, texts, std::move(text));
  };
  const std::optional<bool> accepted = co_await showTextInputDialog(
      context, texts->newAlbumConfirm(), message, std::move(onSubmit), texts->newAlbum());
  // `accepted` is none after a dismissal and false after Cancel; comparing with true turns both
  // away.
  if (accepted != true || !made->id) co_return std::nullopt;
  if (!entries.empty() && context)
    co_await addToAlbum(context, *made->id, std::move(entries), made->name);
  // The id is returned even if adding the entries failed, since the album exists by then and
  // addToAlbum() has told its own failure.
  co_return made->id;
}

QCoro::Task<> AlbumActions::removeFromAlbum(QPointer<QWidget> context, AlbumSummary album,
                                            std::vector<library::MediaEntry> entries) {
  if (entries.empty()) co_return;
  // Held in a local because the keys are needed twice: for the removal now and for the undo later.
  const QStringList keys = keysOf(entries);
  qint64 removed = 0;
  std::exception_ptr failure;
  try {
    removed = co_await takeOut_.call(album.id, keys);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("tirar do álbum"), failure);
    if (context)
      toast(context, l10n::AppLocalizations::of(context)->albumChangeFailed(),
            kit::MgToastKind::error);
    co_return;
  }
  // When none of the keys was in the album there is nothing to undo, so no toast appears.
  if (!context || removed == 0) co_return;
  AddToAlbumUseCase& add = add_;
  const qint64 albumId = album.id;
  // The action captures the use case rather than `this`, so it depends only on that collaborator.
  // putBack() takes the keys by value, which gives the running coroutine its own copy after the
  // toast's action is destroyed.
  toast(context, l10n::AppLocalizations::of(context)->albumItemsRemovedToast(removed, album.name),
        kit::MgToastKind::info, [&add, albumId, keys] { putBack(add, albumId, keys); });
}

QCoro::Task<> AlbumActions::setCover(QPointer<QWidget> context, AlbumSummary album,
                                     library::MediaEntry entry) {
  std::exception_ptr failure;
  try {
    co_await cover_.call(album.id, entry.key());
  } catch (...) {
    failure = std::current_exception();
  }
  // Logged ahead of the widget check, so a failure leaves its line even when nobody is there to
  // see a toast.
  if (failure) logFailure(QStringLiteral("trocar a capa"), failure);
  if (!context) co_return;
  const auto texts = l10n::AppLocalizations::of(context);
  if (failure) {
    toast(context, texts->albumChangeFailed(), kit::MgToastKind::error);
    co_return;
  }
  toast(context, texts->albumCoverChangedToast(album.name), kit::MgToastKind::success);
}

// No widget is passed in, so the caller learns of a failure only through the false answer and has
// to restore its own order if it needs to.
QCoro::Task<bool> AlbumActions::reorderAlbums(std::vector<qint64> albumIds) {
  std::exception_ptr failure;
  try {
    co_await reorder_.call(std::move(albumIds));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  logFailure(QStringLiteral("reordenar"), failure);
  co_return false;
}

}  // namespace vellora::views
