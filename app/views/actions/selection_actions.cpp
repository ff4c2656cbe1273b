/*
 * Moves a selection to the trash, local files before cloud records, and keeps a move that can be
 * undone in pendingUndos_ until it is undone, timed out or flushed. moveToTrash sorts the entries,
 * asks where needed, moves them and reports by toast. A waiting outcome is then taken out by
 * undoTrash, commitUndo or flushPendingUndos, and the marks of what stays in the trash are cleared
 * through clearTrashedMarks. busy_ keeps two moves from running at once. The context widget may
 * disappear during a wait, so it is held weakly and tested before use.
 */
#include "app/views/actions/selection_actions.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/views/actions/trash_confirmation.h"
#include "app/views/actions/trash_use_cases.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace vellora::views {
namespace {

void logActionFailure(const QString& what, const std::exception_ptr& error) {
  core::logLine(u"ações", what + core::errorTypeName(error));
}

}  // namespace

SelectionActions::SelectionActions(TrashCloudItems& cloudTrash, TrashLocalItems& localTrash,
                                   RestoreTrashedItems& restore, ClearTrashedMarks& clearMarks,
                                   library::LibraryIndex& library,
                                   library::LibraryLocator& libraryReader,
                                   kit::MgToastController& toasts, SetFavorites& favourites,
                                   FileClipboard& clipboard, shell::ExternalUrlOpener& launcher,
                                   HideItems& hide, UnhideItems& unhide,
                                   IsHiddenIntroSeen& introSeen, MarkHiddenIntroSeen& markIntroSeen,
                                   kit::TimerScheduler& timers)
    : cloudTrash_(cloudTrash),
      localTrash_(localTrash),
      restore_(restore),
      clearMarks_(clearMarks),
      library_(library),
      libraryReader_(libraryReader),
      toasts_(toasts),
      favourites_(favourites),
      clipboard_(clipboard),
      launcher_(launcher),
      hide_(hide),
      unhide_(unhide),
      introSeen_(introSeen),
      markIntroSeen_(markIntroSeen),
      timers_(timers) {}

SelectionActions::~SelectionActions() = default;

// Shows nothing once the context is gone, which lets moveToTrash call it after a wait without a
// test of its own.
void SelectionActions::toast(const QPointer<QWidget>& context, const QString& message,
                             kit::MgToastKind kind, std::function<void()> action) {
  if (context) toasts_.show(context, message, kind, std::move(action));
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<bool> SelectionActions::moveToTrash(QPointer<QWidget> context,
                                                std::vector<library::MediaEntry> entries) {
  core::assertUiThread("SelectionActions::moveToTrash");
  // busy_ is not set until the question has been answered, so it does not stop a second question
  // from opening, only a move from starting beside another.
  if (entries.empty() || busy_ || !context) co_return false;
  const auto texts = l10n::AppLocalizations::of(context);
  const bool onWindows = kit::targetPlatformOf(context) == kit::MgTargetPlatform::windows;

  std::vector<library::MediaEntry> local;
  std::vector<library::MediaEntry> cloudOnly;
  bool touchesCloud = false;
  for (const library::MediaEntry& entry : entries) {
    const bool hasContentId = entry.contentId().has_value();
    // Two device files, one item that is both local and in the cloud, and one cloud-only item give
    // three local entries, one cloud-only entry and touchesCloud set. A cloud-only entry without a
    // content id joins neither list.
    if (entry.origin() != library::MediaOrigin::cloud) {
      local.push_back(entry);
      if (entry.origin() != library::MediaOrigin::device && hasContentId) touchesCloud = true;
    } else if (hasContentId) {
      cloudOnly.push_back(entry);
      touchesCloud = true;
    }
  }
  if (local.empty() && cloudOnly.empty()) co_return false;
  // Undo restores local files only, so a move that also changes cloud records does not offer it.
  // Such a move, like any move on Windows, is confirmed beforehand instead, whatever its size.
  const bool offerUndo = !onWindows && !touchesCloud;

  if (!offerUndo || entries.size() > kTrashWithoutAsking) {
    const TrashConfirmation asked =
        trashConfirmation(*texts, onWindows,
                          TrashSelection{int(entries.size()), int(local.size()),
                                         int(cloudOnly.size()), touchesCloud});
    auto asking = kit::showConfirmDialog(context, asked.confirmLabel, asked.message, asked.title,
                                         l10n::MarrowgateLocalizations::of(context)->cancel());
    const bool confirmed = co_await std::move(asking);
    // Another move confirmed meanwhile runs on its own: these files are not moved twice.
    if (!confirmed || !context || busy_) co_return false;
  }

  // Nothing returns between here and the reset below, and the catch-all takes every exception from
  // the moves, so the flag cannot stay set.
  busy_ = true;
  LocalTrashOutcomeRef outcome;
  int cloudCount = 0;
  try {
    if (!local.empty()) {
      auto moving = localTrash_.call(local);
      // Shared because the pending entry, its timer and the toast action all refer to this one
      // object, and undoTrash and commitUndo find the entry by comparing pointers.
      outcome = std::make_shared<const LocalTrashOutcome>(co_await std::move(moving));
    }
    if (touchesCloud) {
      QSet<QString> movedKeys;
      if (outcome) {
        for (const library::MediaEntry& entry : outcome->movedEntries)
          movedKeys.insert(entry.key());
      }
      CloudTrashRequest request;
      for (const library::MediaEntry& entry : local) {
        // A file that could not be moved locally keeps its cloud record untouched. With three
        // local entries of which two moved, plus one cloud-only entry, the request holds three.
        if (movedKeys.contains(entry.key())) request.entries.push_back(entry);
      }
      request.entries.insert(request.entries.end(), cloudOnly.begin(), cloudOnly.end());
      auto sending = cloudTrash_.call(std::move(request));
      cloudCount = (co_await std::move(sending)).count();
    }
  } catch (...) {
    logActionFailure(QStringLiteral("falha ao apagar: "), std::current_exception());
    // If the cloud step threw, outcome still describes the local files already moved, so they are
    // reported and cleaned up below.
    cloudCount = 0;
  }
  busy_ = false;

  const bool movedLocally = outcome && !outcome->isEmpty();
  // With no widget to show a toast there is no way to offer undo, so the marks are cleared now
  // even for a move that could have been undone.
  if (!context) {
    if (outcome) {
      auto clearing = clearTrashedMarks(outcome);
      co_await std::move(clearing);
    }
    co_return movedLocally || cloudCount >= 1;
  }

  if (movedLocally || cloudCount != 0) {
    if (movedLocally) {
      const QString moved = onWindows ? texts->itemsMovedToRecycleBin(outcome->movedCount())
                                      : texts->itemsMovedToTrash(outcome->movedCount());
      if (offerUndo) {
        kit::Timer timer =
            timers_.singleShot(kUndoPeriodMs, [this, outcome] { commitUndo(outcome); });
        // Registered before the toast appears, so that its action finds the entry.
        pendingUndos_.push_back(PendingTrashUndo{outcome, std::move(timer)});
        toast(context, moved, kit::MgToastKind::info,
              [this, context, outcome] { undoTrash(context, outcome); });
      } else {
        // No undo is coming, so the marks need not wait.
        auto clearing = clearTrashedMarks(outcome);
        co_await std::move(clearing);
        toast(context, moved, kit::MgToastKind::info);
      }
      if (outcome->notMovedCount() >= 1)
        toast(context, texts->itemsNotMoved(outcome->notMovedCount()), kit::MgToastKind::error);
    }
    if (cloudCount > 0)
      toast(context, texts->itemsMovedToCloudTrashToast(cloudCount), kit::MgToastKind::info);
    co_return true;
  }

  // Reached only when nothing moved at all. A selection with no local entries can have failed only
  // in the cloud, hence the network text.
  const QString failed = local.empty() ? texts->networkActionFailed()
                         : onWindows   ? texts->moveToRecycleBinFailed()
                                       : texts->moveToTrashFailed();
  toast(context, failed, kit::MgToastKind::error);
  co_return false;
}

// Restores one pending move; a null entry means the latest. An outcome that is no longer pending
// is ignored, for example when the toast is pressed after the timer has committed it.
QCoro::Task<> SelectionActions::undoTrash(QPointer<QWidget> context, LocalTrashOutcomeRef entry) {
  core::assertUiThread("SelectionActions::undoTrash");
  auto found = pendingUndos_.end();
  if (!entry) {
    // New moves are appended, so the last element is the most recent one.
    if (!pendingUndos_.empty()) found = std::prev(pendingUndos_.end());
  } else {
    found = std::find_if(pendingUndos_.begin(), pendingUndos_.end(),
                         [&](const PendingTrashUndo& pending) { return pending.outcome == entry; });
  }
  if (found == pendingUndos_.end()) co_return;
  // Taken out before any wait, so that its timer can no longer commit it.
  const LocalTrashOutcomeRef outcome = found->outcome;
  pendingUndos_.erase(found);

  std::vector<library::MediaEntry> restored;
  try {
    auto restoring = restore_.call(outcome);
    restored = co_await std::move(restoring);
  } catch (...) {
    logActionFailure(QStringLiteral("falha ao desfazer o Lixo: "), std::current_exception());
    // An exception counts as nothing restored, so every moved entry goes through the clearing
    // below.
    restored.clear();
  }

  if (restored.size() < outcome->movedEntries.size()) {
    // What stayed in the trash loses its marks now.
    QSet<QString> back;
    for (const library::MediaEntry& item : restored) back.insert(item.key());
    // The shared outcome is const, so the remainder goes into a new one with the same batch. If
    // five files moved and three came back, it holds the other two.
    auto rest = std::make_shared<LocalTrashOutcome>();
    rest->batch = outcome->batch;
    for (const library::MediaEntry& item : outcome->movedEntries) {
      if (!back.contains(item.key())) rest->movedEntries.push_back(item);
    }
    auto clearing = clearTrashedMarks(std::move(rest));
    co_await std::move(clearing);
  }

  if (!context) co_return;
  // Must come before the result toast, which would otherwise be cleared along with the older ones.
  toasts_.clear();
  const auto texts = l10n::AppLocalizations::of(context);
  if (restored.empty()) {
    toast(context, texts->restoreFromTrashFailed(), kit::MgToastKind::error);
  } else {
    toast(context, texts->itemsRestoredToFolders(qint64(restored.size())),
          kit::MgToastKind::success);
  }
}

// Called by the timer when the undo period ends. The outcome is taken by value, so it stays alive
// after its pending entry is erased.
QCoro::Task<> SelectionActions::commitUndo(LocalTrashOutcomeRef outcome) {
  std::erase_if(pendingUndos_,
                [&](const PendingTrashUndo& pending) { return pending.outcome == outcome; });
  auto clearing = clearTrashedMarks(std::move(outcome));
  co_await std::move(clearing);
}

// Errors end here in the log, so callers carry on with their toasts or with the next pending
// outcome.
QCoro::Task<> SelectionActions::clearTrashedMarks(LocalTrashOutcomeRef outcome) {
  try {
    auto clearing = clearMarks_.call(std::move(outcome));
    co_await std::move(clearing);
  } catch (...) {
    logActionFailure(QStringLiteral("falha ao limpar as marcas do que foi para o Lixo: "),
                     std::current_exception());
  }
}

QCoro::Task<bool> SelectionActions::flushPendingUndos() {
  core::assertUiThread("SelectionActions::flushPendingUndos");
  // The list is emptied before the first wait, so an undo pressed during the flush finds nothing
  // to restore.
  std::vector<PendingTrashUndo> pending = std::exchange(pendingUndos_, {});
  for (PendingTrashUndo& entry : pending) {
    entry.timer.cancel();
    auto clearing = clearTrashedMarks(entry.outcome);
    co_await std::move(clearing);
  }
  // True even if a clearing failed, since that is only logged.
  co_return true;
}

}  // namespace vellora::views
