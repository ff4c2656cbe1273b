/*
 * Asks the desktop's file manager over D-Bus to show the given files, with opening their parent
 * folders as the fallback. Without a session bus the fallback runs before the function returns.
 * Otherwise the call is asynchronous, and an error reply or timeout triggers the fallback later,
 * from the event loop.
 */
#include "host/media/file_operations.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QSet>

namespace vellora::host::media {
namespace {

// A file manager that is running answers at once; one that hangs should not keep the
// user from seeing the folder for long.
constexpr int kShowItemsTimeoutMs = 5000;

void openParentFolders(const QStringList& paths,
                       const std::function<void(const QUrl& folder)>& openFolder) {
  // Calling an empty std::function would throw, so without a callback the fallback does nothing.
  if (!openFolder) return;
  QSet<QString> opened;
  for (const QString& path : paths) {
    const QString folder = QFileInfo(path).absolutePath();
    // Each folder opens once: "/a/x.jpg" and "/a/y.jpg" both give "/a", and the second is skipped.
    if (opened.contains(folder)) continue;
    opened.insert(folder);
    openFolder(QUrl::fromLocalFile(folder));
  }
}

}  // namespace

void revealInFileManager(const QStringList& paths,
                         const std::function<void(const QUrl& folder)>& openFolder) {
  QStringList uris;
  uris.reserve(paths.size());
  for (const QString& path : paths) {
    uris.append(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
  }

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openParentFolders(paths, openFolder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << uris << QString();  // no startup notification id
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs),
                                              QCoreApplication::instance());
  // The lambda copies paths and openFolder because the caller's references may be gone when the
  // reply comes.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [watcher, paths, openFolder]() {
                     if (watcher->isError()) openParentFolders(paths, openFolder);
                     // Deferred, since the watcher is still emitting this signal.
                     watcher->deleteLater();
                   });
}

}  // namespace vellora::host::media
