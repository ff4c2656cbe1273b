/*
 * Carries out the folder commands of the main window: removing a root, adding dropped folders and
 * showing a folder on the desktop. The two coroutines hand the work to the window's
 * FolderRootsController, wait, and change the section only if the widget behind context() still
 * exists. showSelectedFolder does not wait: it splits a folder key, finds its root among the
 * sidebar's and hands the resulting local URL to a launcher.
 */
#include "app/library/folder_window_actions.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/folder_prompts.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace vellora::library {

namespace {

// "r1/2024/may" gives "r1"; a key without a slash is already the root id and comes back whole.
QString rootPartOf(const QString& folderKey) {
  const qsizetype slash = folderKey.indexOf(u'/');
  return slash < 0 ? folderKey : folderKey.left(slash);
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<bool> removeFolderFromWindow(LibraryWindow& window, LibraryRoot root) {
  const QPointer<QWidget> context = window.context();
  if (!context) co_return false;
  // Copied before `root` is moved into removeFolder, because the comparison after the wait still
  // needs the id.
  const QString rootId = root.id;
  auto removing =
      window.folderRoots().removeFolder(context, std::move(root), window.catalogUploaderBound());
  const bool removed = co_await std::move(removing);
  // The widget can go away during the wait, so it is tested again before `window` is used; the
  // caller still learns whether the root was removed.
  if (!removed || !context) co_return removed;
  // Read after the wait, so that a section chosen in the meantime is the one compared.
  const WindowSection current = window.currentSection();
  if (current.kind == WindowSection::Kind::folder && rootPartOf(current.key) == rootId) {
    window.selectSection(WindowSection::timeline());
  }
  co_return true;
}

QCoro::Task<> onFoldersDropped(LibraryWindow& window, std::vector<kit::MgDroppedFile> entries) {
  const QPointer<QWidget> context = window.context();
  if (!context) co_return;
  auto adding = window.folderRoots().addDroppedFolders(context, std::move(entries));
  const std::optional<LibraryRoot> added = co_await std::move(adding);
  if (added && context) window.selectSection(WindowSection::folder(added->id));
}

bool openWithDesktop(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

void showSelectedFolder(LibraryWindow& window, const QString& folderKey,
                        const UrlLauncher& launch) {
  const qsizetype slash = folderKey.indexOf(u'/');
  const QString rootId = slash < 0 ? folderKey : folderKey.left(slash);
  // For "r1/2024/may" this is "2024/may"; for a bare "r1" it is empty and the root's own path is
  // opened.
  const QString relative = slash < 0 ? QString() : folderKey.mid(slash + 1);
  std::optional<LibraryRoot> root;
  for (const LibraryRoot& candidate : window.sidebarRoots()) {
    if (candidate.id == rootId) root = candidate;
  }
  if (!root || !root->available) return;

  // A relative path that climbs out of the root ("..") names a folder outside the library:
  // it is refused like a folder that cannot be opened.
  const bool climbs = relative.split(u'/').contains(u".."_s);
  const QString path = relative.isEmpty() ? root->path : root->path + u'/' + relative;
  bool shown = false;
  // A launcher that throws leaves `shown` false, so it ends at the same toast as one that returns
  // false.
  try {
    if (!climbs) shown = launch(QUrl::fromLocalFile(path));
  } catch (const std::exception& e) {
    core::logLine(u"janela", u"falha ao mostrar a pasta: "_s + core::errorTypeName(e));
  }
  if (shown) return;
  if (const QPointer<QWidget> context = window.context()) {
    window.toasts().show(context, l10n::AppLocalizations::of(context)->showFileFailed(),
                         kit::MgToastKind::error);
  }
}

}  // namespace vellora::library
