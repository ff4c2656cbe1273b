#pragma once

#include "app/library/folder_roots_controller.h"
#include "app/library/library_root.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <tuple>
#include <vector>

namespace vellora::library {

// A section of the main window; album and folder sections carry their key (a folder key is the
// root id, or the root id, "/" and a folder relative to the root).
struct WindowSection {
  enum class Kind { timeline, calendar, favourites, videos, hidden, trash, album, folder };
  Kind kind = Kind::timeline;
  QString key;

  static WindowSection timeline() { return {}; }
  static WindowSection folder(QString key) { return {Kind::folder, std::move(key)}; }
  bool operator==(const WindowSection&) const = default;
};

// What the folder actions need of the main window's state. The state lives as long as its
// widget, context(): once that is gone, nothing else here is asked of it. UI thread only.
class LibraryWindow {
 public:
  virtual ~LibraryWindow() = default;
  virtual QPointer<QWidget> context() const = 0;
  virtual WindowSection currentSection() const = 0;
  // Makes a section current; listeners hear only a change.
  virtual void selectSection(WindowSection section) = 0;
  virtual FolderRootsController& folderRoots() = 0;
  virtual kit::MgToastController& toasts() = 0;
  // The roots the sidebar shows, in its order.
  virtual std::vector<LibraryRoot> sidebarRoots() const = 0;
  // Whether the catalog's uploader is bound to a cloud account.
  virtual bool catalogUploaderBound() const = 0;
};

// The folder menu's "remove": asks, removes, and leaves a section of that root for the
// timeline. True when the root left.
QCoro::Task<bool> removeFolderFromWindow(LibraryWindow& window, LibraryRoot root);

// Folders dropped on the window: asks about each and, when one was added and the window is
// still there, shows its folder section.
QCoro::Task<> onFoldersDropped(LibraryWindow& window, std::vector<kit::MgDroppedFile> entries);

// Opens a URL in the desktop's application for it; false when it could not.
using UrlLauncher = std::function<bool(const QUrl&)>;
bool openWithDesktop(const QUrl& url);

// The folder menu's "show": opens the folder of `folderKey` in the file manager when its root
// is in the sidebar and available; any other outcome shows the error toast. A relative path
// with a ".." segment is never opened.
void showSelectedFolder(LibraryWindow& window, const QString& folderKey,
                        const UrlLauncher& launch = openWithDesktop);

}  // namespace vellora::library
