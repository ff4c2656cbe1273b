/*
 * Runs the hide, show, favourite, copy and open commands as coroutines over the selected entries.
 * Hiding passes from hideWithIntro to setHidden, whose toast can start undoHide with the same
 * keys. The writes and file lookups in the commands after hideWithIntro catch their exceptions,
 * log them and turn them into a false answer, a skipped entry or an error toast. The widget can
 * vanish during any wait, so the context is tested again before texts are fetched from it. None of
 * these commands reads or sets the busy flag of the trash move.
 */
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/library/library_index.h"
#include "app/library/library_locator.h"
#include "app/shell/external_url_opener.h"
#include "app/views/actions/file_clipboard.h"
#include "app/views/actions/mark_use_cases.h"
#include "app/views/actions/selection_actions.h"

#include <QUrl>

#include <exception>

namespace vellora::views {
namespace {

// The error name is appended directly, so each `what` has to end with its own separator, as in
// "falha ao ocultar: ".
void logMarkFailure(const QString& what, const std::exception_ptr& error) {
  core::logLine(u"ações", what + core::errorTypeName(error));
}

// Keeps the order of the entries and does not merge duplicates: two entries with the same key give
// that key twice.
QStringList entryKeys(const std::vector<library::MediaEntry>& entries) {
  QStringList keys;
  keys.reserve(qsizetype(entries.size()));
  for (const library::MediaEntry& entry : entries) keys << entry.key();
  return keys;
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<bool> SelectionActions::hideWithIntro(QPointer<QWidget> context,
                                                  std::vector<library::MediaEntry> entries) {
  core::assertUiThread("SelectionActions::hideWithIntro");
  if (entries.empty()) co_return false;
  auto reading = introSeen_.call();
  const bool seen = co_await std::move(reading);
  // Without a widget the introduction cannot be shown, so the command ends here even if it was
  // already seen, and nothing is hidden.
  if (!context) co_return false;
  if (!seen) {
    const auto texts = l10n::AppLocalizations::of(context);
    std::vector<kit::MgChoice<bool>> choices{
        {texts->hideExplainNotNow(), false, kit::MgButtonKind::secondary, false},
        {texts->hide(), true, kit::MgButtonKind::primary, true},
    };
    auto asking =
        kit::showChoiceDialog<bool>(context, std::move(choices), texts->hideExplainTitle(), nullptr,
                                    texts->hideExplainMessage());
    // The answer has three outcomes: true marks the introduction as seen and hides, false marks it
    // as seen and hides nothing, and no value does neither, so the question comes back next time.
    const std::optional<bool> answer = co_await std::move(asking);
    // Dismissed by the barrier, the introduction counts as not seen.
    if (answer) {
      auto marking = markIntroSeen_.call();
      co_await std::move(marking);
    }
    // An empty optional also differs from true, so this one test covers both refusal and
    // dismissal. The context is tested again because the dialog and the marking both waited.
    if (answer != true || !context) co_return false;
  }
  auto hiding = setHidden(context, std::move(entries), true);
  co_return co_await std::move(hiding);
}

QCoro::Task<bool> SelectionActions::setHidden(QPointer<QWidget> context,
                                              std::vector<library::MediaEntry> entries, bool hide) {
  core::assertUiThread("SelectionActions::setHidden");
  if (entries.empty()) co_return false;
  // The keys are taken once, because the write and the toast's Undo both need them after the wait.
  const QStringList keys = entryKeys(entries);
  qint64 count = 0;
  std::exception_ptr failure;
  try {
    auto writing = hide ? hide_.call(keys) : unhide_.call(keys);
    count = co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logMarkFailure(
        hide ? QStringLiteral("falha ao ocultar: ") : QStringLiteral("falha ao mostrar: "),
        failure);
    if (context) {
      const auto texts = l10n::AppLocalizations::of(context);
      toast(context, hide ? texts->hideFailed() : texts->unhideFailed(), kit::MgToastKind::error);
    }
    co_return false;
  }
  // A write that finished still counts when the widget is gone: a count of 3 answers true without
  // a toast. A count of 0 answers false and offers no Undo, as there is nothing to reverse.
  if (!context || count == 0) co_return count > 0;
  const auto core = l10n::VelloraCoreLocalizations::of(context);
  // The action copies the keys, since it may run long after this coroutine has ended. The task it
  // starts is not awaited, which works because undoHide handles its own exceptions.
  toast(context, hide ? core->itemsMovedToHidden(count) : core->itemsBackInGallery(count),
        kit::MgToastKind::info, [this, keys, hide] { undoHide(keys, hide); });
  co_return true;
}

// `wasHide` is the direction of the original command, so true shows the items again. Nobody awaits
// the result, so a failure ends in the log.
QCoro::Task<> SelectionActions::undoHide(QStringList keys, bool wasHide) {
  std::exception_ptr failure;
  try {
    // Just one branch of the conditional runs, so the keys are moved once.
    auto writing = wasHide ? unhide_.call(std::move(keys)) : hide_.call(std::move(keys));
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logMarkFailure(QStringLiteral("falha ao desfazer o ocultar: "), failure);
}

QCoro::Task<bool> SelectionActions::setFavourite(QPointer<QWidget> context,
                                                 std::vector<library::MediaEntry> entries,
                                                 bool favourite) {
  core::assertUiThread("SelectionActions::setFavourite");
  if (entries.empty()) co_return false;
  qint64 count = 0;
  std::exception_ptr failure;
  try {
    auto writing = favourites_.call(entryKeys(entries), favourite);
    count = co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logMarkFailure(QStringLiteral("falha ao favoritar: "), failure);
    // The conditional keeps the text lookup from running on a widget that is gone; an empty
    // message is passed in that case.
    toast(context, context ? l10n::AppLocalizations::of(context)->tryAgainMessage() : QString(),
          kit::MgToastKind::error);
    co_return false;
  }
  if (!context) co_return count > 0;
  // A single entry changes without a toast. With 5 entries of which 3 changed, the toast names 3,
  // the count from the write, not the size of the selection.
  if (count > 0 && entries.size() > 1) {
    const auto core = l10n::VelloraCoreLocalizations::of(context);
    toast(context,
          favourite ? core->itemsAddedToFavorites(count) : core->itemsRemovedFromFavorites(count),
          kit::MgToastKind::info);
  }
  co_return count > 0;
}

QCoro::Task<bool> SelectionActions::copyFiles(QPointer<QWidget> context,
                                              std::vector<library::MediaEntry> entries) {
  core::assertUiThread("SelectionActions::copyFiles");
  // One copy of the index state serves the whole loop, so entries looked up after a wait are
  // judged by the same state as the first.
  const library::LibraryIndexState state = library_.state();
  QStringList paths;
  for (const library::MediaEntry& entry : entries) {
    if (entry.origin() == library::MediaOrigin::cloud) continue;
    const QString key = entry.key();
    if (state.missingKeys().contains(key)) continue;
    // An entry is skipped here only when its root is known and unavailable. Without a root id, or
    // with an id the locator does not know, the file lookup below decides.
    if (const std::optional<QString> rootId = state.rootIdOf(key)) {
      const std::optional<library::LibraryRoot> root = libraryReader_.rootById(*rootId);
      if (root && !root->available) continue;
    }
    std::optional<QString> file;
    std::exception_ptr failure;
    try {
      auto finding = libraryReader_.fileForKey(key);
      file = co_await std::move(finding);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      logMarkFailure(QStringLiteral("falha ao achar o arquivo para copiar: "), failure);
      // One failed lookup costs just that entry; the others are still copied.
      continue;
    }
    if (file) paths << *file;
  }
  // With no paths the clipboard is not called at all, so this command leaves its content alone. Of
  // 5 entries, 2 in the cloud and 1 missing, at most 2 paths remain, and the toast counts those.
  // The copy happens even if the widget is gone.
  const bool ok = !paths.isEmpty() && clipboard_.copyFiles(paths);
  if (context) {
    const auto texts = l10n::AppLocalizations::of(context);
    if (ok) {
      toast(context, texts->itemsCopied(paths.size()), kit::MgToastKind::success);
    } else {
      toast(context, texts->copyFailed(), kit::MgToastKind::error);
    }
  }
  co_return ok;
}

QCoro::Task<> SelectionActions::openInSystemPlayer(QPointer<QWidget> context,
                                                   library::MediaEntry entry) {
  core::assertUiThread("SelectionActions::openInSystemPlayer");
  // An item that is only in the cloud has no file to look up and goes straight to the failure
  // toast.
  if (entry.origin() != library::MediaOrigin::cloud) {
    std::exception_ptr failure;
    try {
      auto finding = libraryReader_.fileForKey(entry.key());
      const std::optional<QString> file = co_await std::move(finding);
      if (file) {
        auto opening = launcher_.openExternalUrl(QUrl::fromLocalFile(*file));
        // Success leaves the coroutine here. No file, a refused opening and an exception all fall
        // through to the same toast, but only the exception is logged.
        if (co_await std::move(opening)) co_return;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logMarkFailure(QStringLiteral("falha ao abrir no player do sistema: "), failure);
  }
  if (context) {
    toast(context, l10n::AppLocalizations::of(context)->openInSystemPlayerFailed(),
          kit::MgToastKind::error);
  }
}

}  // namespace vellora::views
