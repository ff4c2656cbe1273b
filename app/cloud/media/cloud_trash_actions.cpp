/*
 * Carries out a window's requests on the cloud trash and reports each outcome in a toast. Purge
 * and restore reduce the entries to content ids, hold the busy flag during the service call, and
 * turn a failure into a log line plus a count of zero. The widget can be destroyed while a
 * coroutine is suspended, so the context is tested again after each await before it is used. Once
 * the service has been called, the answer reflects what it reported even if the widget is gone.
 */
#include "app/cloud/media/cloud_trash_actions.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/number_format.h"

#include <QSet>

#include <utility>

using namespace Qt::StringLiterals;

namespace vellora::cloud {
namespace {

// The content ids of the entries, in order, skipping those without one.
QStringList trashActionIdsOf(const std::vector<library::MediaEntry>& entries) {
  QStringList ids;
  for (const library::MediaEntry& entry : entries) {
    if (const std::optional<QString> id = entry.contentId()) ids << *id;
  }
  return ids;
}

// Clears the flag on every way out.
class TrashBusyScope {
 public:
  // Sets the flag without looking at its old value, so callers test busy_ first. Scopes must not
  // nest on one flag, since the inner one would clear it for both.
  explicit TrashBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TrashBusyScope() { flag_ = false; }
  TrashBusyScope(const TrashBusyScope&) = delete;
  TrashBusyScope& operator=(const TrashBusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

QCoro::Task<bool> CloudTrashActions::purge(QPointer<QWidget> context,
                                           std::vector<library::MediaEntry> entries, bool all) {
  core::assertUiThread("CloudTrashActions::purge");
  const QStringList ids = trashActionIdsOf(entries);
  // Unlike restore, purge needs a live context from the start, because the confirmation is shown
  // on it.
  if (ids.isEmpty() || busy_ || !context) co_return false;

  const QSet<QString> chosen(ids.cbegin(), ids.cend());
  qint64 bytes = 0;
  for (const backup::PresentCatalogMedia& trashed : service_.trashedMedia()) {
    if (chosen.contains(trashed.contentId)) {
      // An item with a paired file counts both parts: a size of 3,000,000 and a pairSize of
      // 2,000,000 add 5,000,000. An id that trashedMedia() does not list adds nothing here but
      // still counts in ids.size().
      bytes += trashed.media.size + trashed.media.pairSize.value_or(0);
    }
  }
  const auto texts = l10n::AppLocalizations::of(context);
  auto asking = kit::showConfirmDialog(
      context, all ? texts->emptyTrash() : texts->deleteForever(),
      texts->cloudTrashPurgeMessage(ids.size(), l10n::formatByteSizeAt(bytes, context)),
      all ? texts->emptyTrashTitle() : texts->deleteForeverTitle());
  const bool confirmed = co_await std::move(asking);
  // The flag is not held while the dialog is open, so another purge or restore may have started
  // meanwhile; hence the second look at busy_. No await lies between this test and the scope
  // below, so on the UI thread two actions cannot both pass.
  if (!confirmed || !context || busy_) co_return false;

  std::optional<backup::PurgeSummary> summary;
  {
    TrashBusyScope busy(busy_);
    std::exception_ptr failure;
    try {
      auto purging = service_.purge(ids);
      summary = co_await std::move(purging);
    } catch (...) {
      // The exception stops here and summary stays empty, so a failed purge and one that removed
      // nothing end in the same error toast.
      failure = std::current_exception();
    }
    if (failure) {
      core::logLine(u"nuvem", u"falha ao apagar de vez: "_s + core::errorTypeName(failure));
    }
  }
  const qint64 purged = summary ? summary->purged : 0;
  if (!context) co_return purged > 0;
  const auto after = l10n::AppLocalizations::of(context);
  // A partial purge counts as success: 3 gone out of 5 shows the toast with 3 and answers true.
  // The busy flag is already clear by now.
  if (purged > 0) {
    toasts_.show(context, after->itemsLeftCloudToast(purged), kit::MgToastKind::success);
    co_return true;
  }
  toasts_.show(context, after->networkActionFailed(), kit::MgToastKind::error);
  co_return false;
}

QCoro::Task<bool> CloudTrashActions::restore(QPointer<QWidget> context,
                                             std::vector<library::MediaEntry> entries) {
  core::assertUiThread("CloudTrashActions::restore");
  const QStringList ids = trashActionIdsOf(entries);
  // A null context does not stop a restore; it only drops the toast further down.
  if (ids.isEmpty() || busy_) co_return false;

  std::optional<qint64> restored;
  {
    TrashBusyScope busy(busy_);
    std::exception_ptr failure;
    try {
      auto restoring = service_.restore(ids);
      restored = co_await std::move(restoring);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      core::logLine(u"nuvem", u"falha ao restaurar: "_s + core::errorTypeName(failure));
    }
  }
  // No value after an exception and a restored count of 0 are treated alike.
  const qint64 count = restored.value_or(0);
  if (!context) co_return count > 0;
  const auto texts = l10n::AppLocalizations::of(context);
  if (count > 0) {
    toasts_.show(context, texts->itemsBackOnTimelineToast(count), kit::MgToastKind::success);
    co_return true;
  }
  toasts_.show(context, texts->networkActionFailed(), kit::MgToastKind::error);
  co_return false;
}

QCoro::Task<bool> CloudTrashActions::restoreOne(QPointer<QWidget> context, QString contentId) {
  core::assertUiThread("CloudTrashActions::restoreOne");
  bool back = false;
  std::exception_ptr failure;
  try {
    // Neither tests nor sets busy_, so it can overlap a purge or restore. An exception leaves back
    // false, which leads to the same toast as a plain refusal.
    auto restoring = restoreToCloud_.call(contentId);
    back = co_await std::move(restoring);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"nuvem", u"o item não voltou à nuvem: "_s + core::errorTypeName(failure));
  }
  if (!context) co_return back;
  const auto texts = l10n::AppLocalizations::of(context);
  toasts_.show(context, back ? texts->keepInCloudAgainToast() : texts->keepInCloudAgainFailed(),
               back ? kit::MgToastKind::success : kit::MgToastKind::error);
  co_return back;
}

}  // namespace vellora::cloud
