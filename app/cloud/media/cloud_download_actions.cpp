/*
 * Turns a selection into a finished download, with its dialogs and toasts. downloadSelected keeps
 * the cloud entries and claims busy_; downloadWithRoot then settles the folder, the free space and
 * the user's consent before handing the entries to the runner, whose summary decides the toasts.
 * chooseDownloadRoot falls back on pickDownloadFolder when no folder is stored. The widget can go
 * away during an await, so the QPointer is tested again before a dialog or toast uses it, while
 * results already reached are still returned.
 */
#include "app/cloud/media/cloud_download_actions.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/number_format.h"
#include "app/library/download_folder_store.h"
#include "app/library/host_reply.h"
#include "app/library/library_root_store.h"
#include "app/library/library_service.h"
#include "app/shell/desktop_preferences.h"

using namespace Qt::StringLiterals;

namespace vellora::cloud {
namespace {

// Clears the flag on every way out.
class DownloadBusyScope {
 public:
  // Lives in the coroutine's frame, so the flag stays set while the flow is suspended in a dialog
  // or a transfer.
  explicit DownloadBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~DownloadBusyScope() { flag_ = false; }
  // A copy's destructor would clear the flag while the first scope is still at work.
  DownloadBusyScope(const DownloadBusyScope&) = delete;
  DownloadBusyScope& operator=(const DownloadBusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

QCoro::Task<std::optional<qint64>> HostFreeSpace::freeSpace(QString path) {
  auto asking =
      media_.invoke(u"freeSpace"_s, QVariantMap{{u"path"_s, path}}, library::ReplyType::integer);
  const std::optional<engine::Value> bytes = co_await std::move(asking);
  // No answer becomes no value, which downloadWithRoot takes as unknown space and not as a full
  // disk.
  if (!bytes) co_return std::nullopt;
  co_return bytes->toLongLong();
}

QCoro::Task<bool> CloudDownloadActions::downloadSelected(QPointer<QWidget> context,
                                                         std::vector<library::MediaEntry> entries) {
  core::assertUiThread("CloudDownloadActions::downloadSelected");
  // Nothing suspends between this test and the scope that sets the flag, so two requests on the UI
  // thread cannot both get past it.
  if (busy_) co_return false;
  std::vector<library::MediaEntry> cloudOnly;
  for (const library::MediaEntry& entry : entries) {
    // downloadWithRoot dereferences contentId() without a test, so an entry that has none must be
    // dropped here.
    if (entry.origin() == library::MediaOrigin::cloud && entry.contentId()) {
      cloudOnly.push_back(entry);
    }
  }
  if (cloudOnly.empty()) {
    // Three entries that are all on the computer give a toast counting 3; an empty selection
    // returns without a word.
    if (!entries.empty() && context) {
      c_.toasts.show(context,
                     l10n::AppLocalizations::of(context)->itemsAlreadyOnComputer(entries.size()),
                     kit::MgToastKind::info);
    }
    co_return false;
  }
  DownloadBusyScope busy(busy_);
  auto downloading = downloadWithRoot(context, std::move(cloudOnly));
  co_return co_await std::move(downloading);
}

QCoro::Task<bool> CloudDownloadActions::downloadWithRoot(
    QPointer<QWidget> context, std::vector<library::MediaEntry> cloudOnly) {
  auto choosing = chooseDownloadRoot(context);
  const std::optional<library::LibraryRoot> root = co_await std::move(choosing);
  if (!root || !context) co_return false;

  // An entry without a record adds nothing to the sum. A 4,000,000-byte item with a 1,500,000-byte
  // pair and a 2,000,000-byte item without one make 7,500,000.
  qint64 needed = 0;
  for (const library::MediaEntry& entry : cloudOnly) {
    const std::optional<database::CatalogMediaEntry> record =
        c_.records.cloudRecord(*entry.contentId());
    if (record && record->media)
      needed += record->media->size + record->media->pairSize.value_or(0);
  }
  std::optional<qint64> free;
  std::exception_ptr failure;
  try {
    auto measuring = c_.space.freeSpace(root->path);
    free = co_await std::move(measuring);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"disco", u"o espaço livre não foi lido: "_s + core::errorTypeName(failure));
    // Unknown space does not stop the download: the comparison below is skipped and the
    // confirmation leaves the figure out.
    free.reset();
  }
  if (!context) co_return false;
  const auto texts = l10n::AppLocalizations::of(context);
  // An exact fit passes: 500 bytes needed with 500 free goes on, 501 stops. It comes before the
  // confirmation, so the user is not asked to approve what would not fit.
  if (free && needed > *free) {
    c_.toasts.show(context, texts->downloadNoSpace(), kit::MgToastKind::error);
    co_return false;
  }

  const int count = int(cloudOnly.size());
  if (count >= 2) {
    const QString size = l10n::formatByteSizeAt(needed, context);
    const QString message =
        free ? texts->downloadDestinationWithFreeSpaceMessage(
                   size, root->displayName, l10n::formatByteSizeAt(*free, context))
             : texts->downloadDestinationMessage(size, root->displayName);
    auto asking = kit::showConfirmDialog(context, texts->download(), message,
                                         texts->downloadItemsTitle(count));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !context) co_return false;
  }

  c_.progress.report(0, count);
  DownloadSummary summary;
  failure = nullptr;
  try {
    DownloadProgressReporter& progress = c_.progress;
    // The callback holds a reference to the reporter, which therefore has to live until run()
    // ends. It drops the fraction, so the status moves by whole items: 0 of 3 stays until the
    // first one is done.
    auto running = c_.runner.run({cloudOnly, [&progress, count](int finished, int, double) {
                                    progress.report(finished, count);
                                  }});
    summary = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"nuvem", u"falha ao baixar: "_s + core::errorTypeName(failure));
    // The exception carries no partial counts, so a new summary built from the batch's size stands
    // in for the one run() would have returned, and the code below handles both alike.
    summary = DownloadSummary{0, 0, count, false};
  }
  // Comes before the context test, so the progress is cleared even when the widget went away
  // during the transfer.
  c_.progress.reset();
  if (!context) co_return summary.downloaded > 0;

  const auto after = l10n::AppLocalizations::of(context);
  if (summary.downloaded > 0) {
    c_.toasts.show(context, after->itemsDownloadedToast(summary.downloaded),
                   kit::MgToastKind::success);
  }
  // Stands apart from the success toast, so a mixed batch shows both: 3 downloaded and 1 failed
  // give two toasts. One network failure is enough to replace the counted message with the general
  // one.
  if (summary.failed > 0) {
    c_.toasts.show(context,
                   summary.networkFailed ? after->downloadFailed()
                                         : after->itemsDownloadFailed(summary.failed),
                   kit::MgToastKind::error);
  }
  if (summary.downloaded == 0 && summary.failed == 0) {
    c_.toasts.show(context, after->itemsAlreadyOnComputer(summary.alreadyOnDevice),
                   kit::MgToastKind::info);
  }
  co_return summary.downloaded > 0;
}

QCoro::Task<std::optional<library::LibraryRoot>> CloudDownloadActions::chooseDownloadRoot(
    QPointer<QWidget> context) {
  core::assertUiThread("CloudDownloadActions::chooseDownloadRoot");
  auto finding = c_.downloadFolder.downloadRoot();
  std::optional<library::LibraryRoot> root = co_await std::move(finding);
  if (!root) {
    if (!context) co_return std::nullopt;
    const auto texts = l10n::AppLocalizations::of(context);
    auto asking = kit::showConfirmDialog(context, texts->downloadFolderPromptConfirm(),
                                         texts->downloadFolderPromptMessage(),
                                         texts->downloadFolderPromptTitle());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !context) co_return std::nullopt;
    auto picking = pickDownloadFolder(context);
    root = co_await std::move(picking);
    // Cancelling the picker ends quietly here; for a folder that could not be added,
    // pickDownloadFolder has already shown its toast.
    if (!root) co_return std::nullopt;
  }
  // A stored root and one picked just now take the same check, since either may point to a folder
  // that cannot be reached at the moment.
  auto refreshing = c_.library.refreshRootAccess(*root);
  const std::optional<library::LibraryRoot> refreshed = co_await std::move(refreshing);
  if (refreshed && refreshed->available) co_return refreshed;
  if (context) {
    // The name comes from the earlier root because refreshed may be empty here.
    c_.toasts.show(
        context, l10n::AppLocalizations::of(context)->downloadFolderUnavailable(root->displayName),
        kit::MgToastKind::error);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<library::LibraryRoot>> CloudDownloadActions::pickDownloadFolder(
    QPointer<QWidget> context) {
  core::assertUiThread("CloudDownloadActions::pickDownloadFolder");
  std::optional<QString> path;
  std::exception_ptr failure;
  try {
    auto choosing = c_.picker.chooseFolder();
    path = co_await std::move(choosing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"nuvem", u"falha no diálogo de pasta: "_s + core::errorTypeName(failure));
    co_return std::nullopt;
  }
  if (!path || path->isEmpty() || !context) co_return std::nullopt;

  // Starts as a failure, so that an addRoot that throws reaches the last branch below and shows
  // the access toast without a case of its own.
  library::AddRootResult result = library::AddRootResult::bookmarkFailed();
  try {
    auto adding = c_.roots.addRoot(*path);
    result = co_await std::move(adding);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"nuvem",
                  u"falha ao adicionar a pasta do Baixar: "_s + core::errorTypeName(failure));
  }
  using Kind = library::AddRootResult::Kind;
  // A folder the library already had serves as well as a new one. The preference keeps the root's
  // id, not its path, and is written before the context test, so the choice holds even if the
  // widget has gone.
  if ((result.kind == Kind::added || result.kind == Kind::alreadyAdded) && result.root) {
    auto storing =
        c_.preferences.write(shell::DesktopPreferences::kDownloadFolder, result.root->id);
    co_await std::move(storing);
    if (context) {
      c_.toasts.show(
          context,
          l10n::AppLocalizations::of(context)->downloadFolderSetToast(result.root->displayName),
          kit::MgToastKind::success);
    }
    co_return result.root;
  }
  if (!context) co_return std::nullopt;
  const auto texts = l10n::AppLocalizations::of(context);
  const QString name = result.root ? result.root->displayName : QString();
  // Overlap with a folder of the library is told as information, not as an error, and in both
  // directions the stored download folder stays as it was.
  if (result.kind == Kind::insideExisting) {
    c_.toasts.show(context, texts->folderAlreadyPartOf(name), kit::MgToastKind::info);
  } else if (result.kind == Kind::containsExisting) {
    c_.toasts.show(context, texts->libraryFolderInsideThisFolder(name), kit::MgToastKind::info);
  } else {
    c_.toasts.show(context, texts->folderAccessFailed(), kit::MgToastKind::error);
  }
  co_return std::nullopt;
}

}  // namespace vellora::cloud
