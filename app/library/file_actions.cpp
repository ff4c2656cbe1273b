/*
 * Looks up an item's file and asks the host to show it, in two layers. The inner one answers true
 * or false and lets exceptions through; the outer one logs those and turns every unsuccessful
 * answer into the same toast.
 */
#include "app/library/file_actions.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/library_texts.h"

using namespace Qt::StringLiterals;

namespace vellora::library {

QCoro::Task<bool> LibraryFileActions::revealLibraryItem(QString itemKey) {
  // Named tasks: GCC 12 destroys temporaries of a co_await expression twice.
  auto locate = locator_.locate(itemKey);
  const std::optional<LibraryFileLocation> location = co_await std::move(locate);
  if (!location || !location->root.available || location->row.missingSince) co_return false;
  auto reveal = media_.revealFile(location->path);
  co_return co_await std::move(reveal);
}

QCoro::Task<> LibraryFileActions::revealInFinder(QPointer<QWidget> context, QString itemKey) {
  bool shown = false;
  try {
    auto reveal = revealLibraryItem(itemKey);
    shown = co_await std::move(reveal);
  } catch (const std::exception& e) {
    core::logLine(u"ações", u"falha ao mostrar o arquivo: "_s + core::errorTypeName(e));
  }
  if (shown) co_return;
  // The window may have closed during the awaits, which the QPointer shows by being null; an empty
  // toast function is skipped as well.
  if (context && toast_) toast_(context.data(), showFileFailedText());
}

}  // namespace vellora::library
