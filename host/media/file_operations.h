#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vellora::host::media {

// The desktop trash (freedesktop.org Trash specification). Items of the volume that holds
// the home trash ($XDG_DATA_HOME/Trash) go there; items of other volumes go to that
// volume's "$topdir/.Trash/$uid" when the administrator prepared it, else to
// "$topdir/.Trash-$uid". Each trashed item gets its "info/<name>.trashinfo" with the
// original path and the deletion date. Safe to call from several threads at once.

// Moves the item at `path` (a final link is moved itself, not followed) to the trash and
// answers its new path ("<trash>/files/<name>"), or nullopt when it could not be moved.
std::optional<QString> moveToTrash(const QString& path);

// Moves each item as moveToTrash does, one after the other, answering in the same order.
// What the items share (the trash folders, the real paths of their folders) is looked up once.
std::vector<std::optional<QString>> moveAllToTrash(const QStringList& paths);

// Moves the trashed item at `from` back to `to`. `from` must sit directly in the "files"
// folder of one of the trashes `trashFilesFolders(to)` names, and both paths must be
// absolute without "." or ".." parts; otherwise false and nothing moves. Never replaces
// anything: false when an item exists at `to`, also when one appears there while the move
// runs, and when the folder of `to` is gone or is a link. Once the move succeeded, that
// trash's "info/<name>.trashinfo" is removed, and no other file.
bool restoreFromTrash(const QString& from, const QString& to);

// Restores each (from, to) as restoreFromTrash does, one after the other, answering in the
// same order. The trashes known for each destination folder are looked up once.
std::vector<bool> restoreAllFromTrash(const std::vector<std::pair<QString, QString>>& items);

// The "files" folders of the trashes that an item from `formerPath` could have been moved
// to (the home trash and the trashes of the volume that held it), those that exist.
QStringList trashFilesFolders(const QString& formerPath);

// Bytes that an unprivileged writer can still put on the volume holding `path` (any file
// or folder of it), or nullopt when the volume cannot be asked.
std::optional<qint64> freeSpace(const QString& path);

// Asks the desktop's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to
// show the items selected; when it does not answer, opens the folders that hold them with
// `openFolder`, once per folder. Returns at once; the fallback runs later on this thread.
// UI thread only.
void revealInFileManager(const QStringList& paths,
                         const std::function<void(const QUrl& folder)>& openFolder);

}  // namespace vellora::host::media
