/*
 * Runs the user's add and remove requests as coroutines on the UI thread: ask, await the store or
 * the remover, then show a toast. The picker and drop paths both end in addFolder(), which alone
 * words the outcome of adding. The window can close during any await, so the context is tested
 * again before each use after one. Exceptions from picking, adding and removing are logged here
 * and become an ordinary result.
 */
#include "app/library/folder_roots_controller.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/library_root_store.h"
#include "app/library/remove_library_root.h"

using namespace Qt::StringLiterals;

namespace vellora::library {

namespace {

using kit::MgToastKind;

// Clears the picker's busy flag however the pick ends.
struct ClearBusyOnExit {
  bool& flag;
  ~ClearBusyOnExit() { flag = false; }
};

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<std::optional<LibraryRoot>> FolderRootsController::addFolder(QPointer<QWidget> context,
                                                                         QString path) {
  // Starting from bookmarkFailed means an exception below ends in the same error toast as a
  // bookmark that could not be made.
  AddRootResult result = AddRootResult::bookmarkFailed();
  try {
    auto adding = roots_.addRoot(path);
    result = co_await std::move(adding);
  } catch (const std::exception& e) {
    core::logLine(u"pastas", u"falha ao adicionar a pasta: "_s + core::errorTypeName(e));
  } catch (...) {
    core::logLine(u"pastas", u"falha ao adicionar a pasta: Error"_s);
  }
  // Other outcomes can carry a root too, whose name goes into the toast, so only the added kind
  // hands its root back to the caller.
  const std::optional<LibraryRoot> added =
      result.kind == AddRootResult::Kind::added ? result.root : std::nullopt;
  // The store has already finished by now; without a window only the toast is dropped, and the
  // result still reaches the caller.
  if (!context) co_return added;

  const auto texts = l10n::AppLocalizations::of(context);
  const QString name = result.root ? result.root->displayName : QString();
  switch (result.kind) {
    case AddRootResult::Kind::bookmarkFailed:
      toasts_.show(context, texts->folderAccessFailed(), MgToastKind::error);
      break;
    case AddRootResult::Kind::alreadyAdded:
      toasts_.show(context, texts->folderAlreadyInLibrary(name), MgToastKind::info);
      break;
    case AddRootResult::Kind::insideExisting:
      toasts_.show(context, texts->folderAlreadyPartOf(name), MgToastKind::info);
      break;
    case AddRootResult::Kind::containsExisting:
      toasts_.show(context, texts->libraryFolderInsideThisFolder(name), MgToastKind::info);
      break;
    case AddRootResult::Kind::added:
      toasts_.show(context, texts->folderAddedToLibrary(name), MgToastKind::success);
      break;
  }
  co_return added;
}

QCoro::Task<std::optional<LibraryRoot>> FolderRootsController::pickAndAddFolder(
    QPointer<QWidget> context) {
  // Nothing suspends between this test and setting the flag, so on the UI thread two calls cannot
  // both get past it.
  if (busy_) co_return std::nullopt;
  std::optional<QString> path;
  {
    busy_ = true;
    // The inner scope ends before addFolder() starts, so busy() covers the dialog alone and a new
    // pick may begin while the chosen folder is still being added.
    ClearBusyOnExit clear{busy_};
    try {
      auto picking = picker_.chooseFolder();
      path = co_await std::move(picking);
    } catch (const std::exception& e) {
      core::logLine(u"pastas", u"falha no diálogo de pasta: "_s + core::errorTypeName(e));
    } catch (...) {
      core::logLine(u"pastas", u"falha no diálogo de pasta: Error"_s);
    }
  }
  // Covers a cancelled dialog, a failed one (path was never set) and a window closed meanwhile.
  if (!path || path->isEmpty() || !context) co_return std::nullopt;
  auto adding = addFolder(context, *path);
  co_return co_await std::move(adding);
}

QCoro::Task<std::optional<LibraryRoot>> FolderRootsController::addDroppedFolders(
    QPointer<QWidget> context, std::vector<kit::MgDroppedFile> entries) {
  std::vector<kit::MgDroppedFile> folders;
  for (const kit::MgDroppedFile& entry : entries) {
    if (entry.isDirectory) folders.push_back(entry);
  }
  // The hint appears only when the drop held files and no folder. In a mixed drop the files are
  // passed over without a word.
  if (folders.empty()) {
    if (!entries.empty() && context) {
      toasts_.show(context, l10n::AppLocalizations::of(context)->dropFolderNotFiles(),
                   MgToastKind::info);
    }
    co_return std::nullopt;
  }

  std::optional<LibraryRoot> last;
  // One question at a time, each add finished before the next question. If A is added, B declined
  // and C already in the library, the answer is A.
  for (const kit::MgDroppedFile& folder : folders) {
    if (!context) break;
    const auto texts = l10n::AppLocalizations::of(context);
    auto asking = kit::showConfirmDialog(context, texts->addFolderDialogConfirm(),
                                         texts->addFolderDialogMessage(),
                                         texts->addFolderDialogTitle(folder.name()));
    const bool confirmed = co_await std::move(asking);
    // The window can close while the question is open, so this comes before the context is handed
    // on.
    if (!context) break;
    // Declining one folder does not end the round; the next one is still asked about.
    if (!confirmed) continue;
    auto adding = addFolder(context, folder.path);
    if (std::optional<LibraryRoot> added = co_await std::move(adding)) last = std::move(added);
    if (!context) break;
  }
  co_return last;
}

// The root is taken by value, so its id and name live in the coroutine and remain usable for the
// last toast, after the library has dropped the root.
QCoro::Task<bool> FolderRootsController::removeFolder(QPointer<QWidget> context, LibraryRoot root,
                                                      bool cloudInUse) {
  if (!context) co_return false;
  {
    const auto texts = l10n::AppLocalizations::of(context);
    QString explanation = texts->removeFolderMessage();
    if (cloudInUse) explanation += u' ' + texts->removeFolderCloudNote();
    auto asking = kit::showConfirmDialog(context, texts->removeFolderConfirm(), explanation,
                                         texts->removeFolderTitle(root.displayName));
    // Nothing has been changed up to here, so declining leaves the library as it was.
    if (!co_await std::move(asking)) co_return false;
  }

  std::exception_ptr failure;
  try {
    auto removing = remover_.call(root.id);
    co_await std::move(removing);
  } catch (...) {
    // Catches every type, not just std::exception, and keeps the exception so that its type can be
    // logged below.
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"pastas",
                  u"falha ao remover a pasta da biblioteca: "_s + core::errorTypeName(failure));
    if (context) {
      toasts_.show(context, l10n::AppLocalizations::of(context)->folderAccessFailed(),
                   MgToastKind::error);
    }
    co_return false;
  }
  // The removal is done whether or not the window is still there; only the toast depends on it,
  // and the answer is true either way.
  if (context) {
    toasts_.show(context, l10n::AppLocalizations::of(context)->folderRemovedToast(root.displayName),
                 MgToastKind::info);
  }
  co_return true;
}

}  // namespace vellora::library
