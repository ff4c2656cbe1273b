#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The file work of the cloud media cache: blocking calls, made on a worker, never on the UI
// thread. Folders are made owner-only (0700) and files owner-only (0600): the cache holds the
// user's pictures.

namespace vellora::cloud {

// A cache file or folder that could not be written, renamed or deleted.
class CloudCacheFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// When a cached file was last used: a time in epoch milliseconds and the load's sequence number.
struct CloudAccessStamp {
  qint64 ms = 0;
  quint64 sequence = 0;
  friend bool operator==(const CloudAccessStamp&, const CloudAccessStamp&) = default;
};

// All the bytes of a cached file; none when it is missing or cannot be read.
std::optional<QByteArray> readCloudCacheFile(const QString& path);
// Sets the file's modification time; a failure is ignored (the time only orders trims).
void setCloudCacheFileTime(const QString& path, qint64 ms);
// The sizes of the plain files directly in `folder` (".part" ones too); 0 when it is missing.
qint64 scanCloudCacheFolder(const QString& folder);
// Makes `folder` (the cache's own: "cloud" and its kind folder, each 0700) under `base`, the
// user's cache folder, which is made with its parents when missing.
void makeCloudCacheFolder(const QString& base, const QString& folder);
// Writes `bytes` to a new owner-only `path`, flushed to the disk.
void writeCloudCachePart(const QString& path, const QByteArray& bytes);
// Renames `part` onto `file` and sets its time; answers the length `file` had before (0: none).
qint64 replaceCloudCacheFile(const QString& part, const QString& file, qint64 ms);
// Deletes one file; a missing one is fine.
void removeCloudCacheFile(const QString& path);
// Deletes the folder with everything in it; a missing one is fine.
void removeCloudCacheTree(const QString& folder);

struct CloudCacheTrim {
  qint64 total = 0;
  QStringList deleted;
};
// Deletes the least recently used files of `folder` (never a ".part" one) until at most `target`
// bytes remain: earliest access first (the stamp of its path, else its modification time), then
// the lower sequence (0 without a stamp), then the path. A file that cannot be deleted stays
// counted. Answers what remains counted and the paths deleted.
CloudCacheTrim trimCloudCacheFolder(const QString& folder,
                                    const QHash<QString, CloudAccessStamp>& stamps, qint64 target);

}  // namespace vellora::cloud
