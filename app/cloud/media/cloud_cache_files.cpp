/*
 * Does the blocking disk work of a file cache in which a new entry appears under its final name
 * only once complete. The order for storing is makeCloudCacheFolder, writeCloudCachePart to a side
 * path, then replaceCloudCacheFile, whose rename swaps the entry in as one step. Modification
 * times record use, and trimCloudCacheFolder deletes by them when it has no fresher stamp. Reading
 * answers nothing on failure, while a failed write, rename or removal raises CloudCacheFileError.
 */
#include "app/cloud/media/cloud_cache_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellora::cloud {

std::optional<QByteArray> readCloudCacheFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // readAll() has no error result of its own and may return only part of the bytes; this check
  // tells a failed read from a short or empty file.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

void setCloudCacheFileTime(const QString& path, qint64 ms) {
  timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; only the modification time is set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(ms / 1000);
  // The remainder becomes nanoseconds: 1500 ms is 1 s and 500,000,000 ns.
  times[1].tv_nsec = long(ms % 1000) * 1'000'000;
  ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

qint64 scanCloudCacheFolder(const QString& folder) {
  qint64 total = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

void makeCloudCacheFolder(const QString& base, const QString& folder) {
  if (!QDir().mkpath(base)) throw CloudCacheFileError("the cache folder cannot be made");
  const QString relative = QDir(base).relativeFilePath(folder);
  QString path = base;
  // Folders below `base` are made one at a time so that each gets mode 0700: for /c and
  // /c/cloud/x, first /c/cloud, then /c/cloud/x.
  for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
    path += u'/' + part;
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
      throw CloudCacheFileError("the cache folder cannot be made");
    }
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so the end result is checked
  // here.
  if (!QFileInfo(folder).isDir()) throw CloudCacheFileError("the cache folder is not a folder");
}

void writeCloudCachePart(const QString& path, const QByteArray& bytes) {
  // O_TRUNC empties a part left by an earlier attempt, and O_NOFOLLOW makes the open fail if the
  // last path component is a symbolic link.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw CloudCacheFileError("the cache file cannot be made");
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    // write() may take fewer bytes than offered: if 6 of 10 are taken, the next round sends the
    // last 4. An interrupted call is simply repeated.
    const ssize_t n = ::write(fd, data, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      data += n;
      left -= n;
    }
  }
  // Flushed before the caller renames the part, so the final name does not come to stand for bytes
  // that never reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // close() stands first so that it runs after a failed write too; the other way round the
  // descriptor would leak.
  ok = ::close(fd) == 0 && ok;
  if (!ok) throw CloudCacheFileError("the cache file cannot be written");
}

qint64 replaceCloudCacheFile(const QString& part, const QString& file, qint64 ms) {
  struct stat before {};
  const QByteArray target = QFile::encodeName(file);
  // The length must be read before the rename, which discards the old file.
  const qint64 previous = ::stat(target.constData(), &before) == 0 ? qint64(before.st_size) : 0;
  if (::rename(QFile::encodeName(part).constData(), target.constData()) != 0) {
    throw CloudCacheFileError("the cache file cannot be renamed");
  }
  setCloudCacheFileTime(file, ms);
  return previous;
}

void removeCloudCacheFile(const QString& path) {
  if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
    throw CloudCacheFileError("the cache file cannot be deleted");
  }
}

void removeCloudCacheTree(const QString& folder) {
  QDir dir(folder);
  if (!dir.exists()) return;
  if (!dir.removeRecursively()) throw CloudCacheFileError("the cache folder cannot be deleted");
}

CloudCacheTrim trimCloudCacheFolder(const QString& folder,
                                    const QHash<QString, CloudAccessStamp>& stamps, qint64 target) {
  struct Candidate {
    QString path;
    qint64 size = 0;
    qint64 accessMs = 0;
    quint64 sequence = 0;
  };
  std::vector<Candidate> files;
  CloudCacheTrim result;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  while (it.hasNext()) {
    const QString path = it.next();
    // Parts are left out of the total as well, unlike in scanCloudCacheFolder, so the two sums can
    // differ for the same folder.
    if (path.endsWith(QLatin1String(".part"))) continue;
    const QFileInfo info = it.fileInfo();
    Candidate file{path, info.size(), info.lastModified().toMSecsSinceEpoch(), 0};
    // Stamps are found by exact text, so their keys must be spelled as the iterator spells paths:
    // `folder`, a slash, the file name.
    if (const auto stamp = stamps.constFind(path); stamp != stamps.cend()) {
      file.accessMs = stamp->ms;
      file.sequence = stamp->sequence;
    }
    result.total += file.size;
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
    if (a.accessMs != b.accessMs) return a.accessMs < b.accessMs;
    if (a.sequence != b.sequence) return a.sequence < b.sequence;
    return a.path < b.path;
  });
  // With sizes 40, 30 and 50 in order of use and a target of 60, the total falls from 120 to 80 to
  // 50 and the newest file stays. If a file cannot be deleted, the loop goes on to more recently
  // used ones.
  for (const Candidate& file : files) {
    if (result.total <= target) break;
    if (::unlink(QFile::encodeName(file.path).constData()) != 0) continue;
    result.total -= file.size;
    result.deleted.push_back(file.path);
  }
  return result;
}

}  // namespace vellora::cloud
