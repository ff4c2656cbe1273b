#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/theme/kit_enums.h"
#include "app/library/media_entry.h"
#include "app/views/actions/trash_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::kit {
class MgToastController;
}
namespace vellora::library {
class LibraryIndex;
class LibraryLocator;
}  // namespace vellora::library
namespace vellora::shell {
class ExternalUrlOpener;
}

namespace vellora::views {

class ClearTrashedMarks;
class FileClipboard;
class HideItems;
class IsHiddenIntroSeen;
class MarkHiddenIntroSeen;
class RestoreTrashedItems;
class SetFavorites;
class TrashCloudItems;
class TrashLocalItems;
class UnhideItems;

// One move of local files whose undo is still open, and the timer that ends that period.
struct PendingTrashUndo {
  LocalTrashOutcomeRef outcome;
  kit::Timer timer;
};

// The commands on selected items: move to the trash with Undo, hide and show with Undo (after
// a one-time introduction), favourites, copying files to the clipboard and opening a file in
// the system's own application. The library window, the viewer and the sidebar call them
// with the widget the command came from (`context`): dialogs and toasts open over its window,
// and once it is gone (after any wait) nothing more is shown. Each command answers whether
// something changed; failures are logged ("ações: …") and told in a toast, never thrown.
//
// A move of local files that touches nothing in the cloud can be undone for 6 s (the toast's
// action, or undoTrash() without an entry for the newest); only when that period ends, or
// flushPendingUndos() runs before the window closes, are the moved items' catalog marks
// deleted, so an undo brings them back with their albums, favourites and hidden marks.
//
// One for the app's life; its collaborators must outlive it and the tasks it starts (toast
// actions and timers refer to it). UI thread only.
class SelectionActions {
 public:
  static constexpr qint64 kUndoPeriodMs = 6000;
  // More entries than this are moved only after a confirmation.
  static constexpr std::size_t kTrashWithoutAsking = 50;

  // In the order of the command object's fields. `library` is the published index (its
  // missing keys and each item's root), `libraryReader` the locator of the items' files;
  // `timers` runs the undo periods.
  SelectionActions(TrashCloudItems& cloudTrash, TrashLocalItems& localTrash,
                   RestoreTrashedItems& restore, ClearTrashedMarks& clearMarks,
                   library::LibraryIndex& library, library::LibraryLocator& libraryReader,
                   kit::MgToastController& toasts, SetFavorites& favourites,
                   FileClipboard& clipboard, shell::ExternalUrlOpener& launcher, HideItems& hide,
                   UnhideItems& unhide, IsHiddenIntroSeen& introSeen,
                   MarkHiddenIntroSeen& markIntroSeen, kit::TimerScheduler& timers);
  ~SelectionActions();
  SelectionActions(const SelectionActions&) = delete;
  SelectionActions& operator=(const SelectionActions&) = delete;

  // ---- the trash (selection_actions.cpp) ----
  // Moves the entries' local files to the system trash and their cloud copies to the Cloud
  // Trash, asking first when the cloud is involved, on Windows, or for more than 50 entries.
  // False at once while another move runs.
  QCoro::Task<bool> moveToTrash(QPointer<QWidget> context,
                                std::vector<library::MediaEntry> entries);
  // Undoes that pending move, or the newest one without an entry; nothing when it is not
  // pending (any more).
  QCoro::Task<> undoTrash(QPointer<QWidget> context, LocalTrashOutcomeRef entry = nullptr);
  // Ends the undo period of a pending move: its items' marks are deleted.
  QCoro::Task<> commitUndo(LocalTrashOutcomeRef outcome);
  bool canUndo() const { return !pendingUndos_.empty(); }
  // Deletes the catalog marks of a committed move; a failure is only logged.
  QCoro::Task<> clearTrashedMarks(LocalTrashOutcomeRef outcome);
  // Commits every pending move at once (the window's before-close task); true.
  QCoro::Task<bool> flushPendingUndos();
  bool busy() const { return busy_; }
  const std::vector<PendingTrashUndo>& pendingUndos() const { return pendingUndos_; }

  // ---- hiding, favourites, copy and open (selection_actions_marks.cpp) ----
  // Hides, after the introduction to hiding when it was never answered on this computer.
  QCoro::Task<bool> hideWithIntro(QPointer<QWidget> context,
                                  std::vector<library::MediaEntry> entries);
  // Hides (true) or shows again (false), with Undo in the toast.
  QCoro::Task<bool> setHidden(QPointer<QWidget> context, std::vector<library::MediaEntry> entries,
                              bool hide);
  QCoro::Task<bool> setFavourite(QPointer<QWidget> context,
                                 std::vector<library::MediaEntry> entries, bool favourite);
  // Puts the files of the entries that are on this computer and readable on the clipboard.
  QCoro::Task<bool> copyFiles(QPointer<QWidget> context, std::vector<library::MediaEntry> entries);
  // Opens the item's file in the desktop's application for it (the video player for a video).
  QCoro::Task<> openInSystemPlayer(QPointer<QWidget> context, library::MediaEntry entry);

 private:
  void toast(const QPointer<QWidget>& context, const QString& message, kit::MgToastKind kind,
             std::function<void()> action = {});
  // The opposite of a hide or show, for its toast's Undo: no toast of its own.
  QCoro::Task<> undoHide(QStringList keys, bool wasHide);

  TrashCloudItems& cloudTrash_;
  TrashLocalItems& localTrash_;
  RestoreTrashedItems& restore_;
  ClearTrashedMarks& clearMarks_;
  library::LibraryIndex& library_;
  library::LibraryLocator& libraryReader_;
  kit::MgToastController& toasts_;
  SetFavorites& favourites_;
  FileClipboard& clipboard_;
  shell::ExternalUrlOpener& launcher_;
  HideItems& hide_;
  UnhideItems& unhide_;
  IsHiddenIntroSeen& introSeen_;
  MarkHiddenIntroSeen& markIntroSeen_;
  std::vector<PendingTrashUndo> pendingUndos_;
  bool busy_ = false;
  kit::TimerScheduler& timers_;
};

}  // namespace vellora::views
