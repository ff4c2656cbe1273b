/*
 * Keeps thumbnails as files in two-character shard folders, with an in-memory index of sizes and
 * last uses that decides what goes when the byte total passes the limit. Calls that need the index
 * open the folder first, then build the index once by joining a disk listing with the times saved
 * in index.json. The total must equal the sum of the indexed sizes, so code that adds, replaces or
 * erases an entry adjusts it too. Writes, read hits and removals set a flag that lets the next
 * save rewrite index.json.
 */
#include "app/library/thumbnail_cache_store.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/base/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vellora::library {

namespace {

const QString kCacheArea = QStringLiteral("miniaturas");
const QString kIndexFile = QStringLiteral("index.json");
// Shared by the atomic writer and the folder walk, which deletes regular files ending in it, so no
// finished thumbnail may have a name that ends this way.
const QString kTmpSuffix = QStringLiteral(".tmp");

// A failed file operation, named by the log lines that report it.
class FileSystemException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns each UTF-16 unit that is not an ASCII letter or digit into an underscore, so a key cannot
// add folders or an extension to a file name: "f:ab-1" becomes "f_ab_1".
QString sanitized(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    out.append(keep ? c : QLatin1Char('_'));
  }
  return out;
}

QString jpgName(const QString& key, int size) {
  return thumbnailFileBase(key, size) + QStringLiteral(".jpg");
}
QString pngName(const QString& key, int size) {
  return thumbnailFileBase(key, size) + QStringLiteral(".png");
}

// Writes a sibling ".tmp" file and renames it over the target, so the final name holds either the
// old file or the whole new one. Both must be in the same folder, since rename() does not work
// across file systems.
void writeFileAtomically(const QString& path, const QByteArray& bytes) {
  const QString tmp = path + kTmpSuffix;
  QFile file(tmp);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileSystemException(file.errorString().toStdString());
  }
  // A buffered write can report the full length and still fail on its way to the file, so the
  // flush is part of the test.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    // Copied first because close() resets the error text.
    const QString why = file.errorString();
    file.close();
    QFile::remove(tmp);
    throw FileSystemException(why.toStdString());
  }
  file.close();
  // rename() replaces an existing file in one step; QFile::rename would refuse.
  if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(tmp);
    throw FileSystemException("rename failed");
  }
}

// Walks one folder (taking over `fd`), with one lstat for each thumbnail and none for anything
// else when the file system tells the entry's type: a full cache holds some 200,000 files.
void walkThumbnailFolder(int fd, const QString& prefix, std::vector<ThumbnailFolderFile>& files) {
  // On success the stream owns fd and closedir() closes it, so only the failure path closes it by
  // hand. Until then fd also serves the calls that take a name relative to this folder.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* raw = entry->d_name;
    if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
    unsigned char type = entry->d_type;
    struct stat status {};
    bool statted = false;
    // Some file systems do not report a type. One status read then settles it and is kept for the
    // size and time below; whatever is neither a folder nor a regular file is treated like a link
    // and skipped.
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, raw, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      statted = true;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      // O_NOFOLLOW makes this fail if the folder was swapped for a link since it was listed. The
      // nested call takes over the new descriptor.
      const int child = ::openat(fd, raw, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        walkThumbnailFolder(child, prefix + QFile::decodeName(raw) + QLatin1Char('/'), files);
      }
      continue;
    }
    if (type != DT_REG) continue;  // links are not followed
    const QString name = prefix + QFile::decodeName(raw);
    if (name.endsWith(kTmpSuffix)) {
      // Left behind by a write that never reached its rename; nobody will finish it.
      ::unlinkat(fd, raw, 0);
      continue;
    }
    if (name == kIndexFile) continue;
    if (!name.endsWith(QLatin1String(".jpg")) && !name.endsWith(QLatin1String(".png"))) continue;
    if (!statted && ::fstatat(fd, raw, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // The type from the listing may be out of date by now, so the status read has the last word.
    if (!S_ISREG(status.st_mode)) continue;
    // Whole milliseconds, the unit of the last-use times this can stand in for: 5 s and
    // 250,000,000 ns give 5,250.
    const qint64 modifiedMs =
        qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1'000'000;
    files.push_back({name, qint64(status.st_size), modifiedMs});
  }
  ::closedir(dir);
}

}  // namespace

QString sanitizeThumbnailKey(const QString& key) {
  return sanitized(key);
}

// Spreads the files over subfolders by the first two cleaned characters of the key. An "f:" in
// front is skipped, or all such keys would share the folder "f_". "f:ab12" gives "ab"; fewer than
// two characters give "__".
QString thumbnailShard(const QString& key) {
  QStringView bare(key);
  if (bare.startsWith(QLatin1String("f:"))) bare = bare.mid(2);
  const QString clean = sanitized(bare);
  return clean.size() < 2 ? QStringLiteral("__") : clean.left(2);
}

// The result is both the path below the folder and, with its extension, the index key, so it must
// match the names the folder walk builds. "f:ab12" at size 256 gives "ab/f_ab12_256": the shard
// drops the "f:", the file name keeps it as "f_".
QString thumbnailFileBase(const QString& key, int size) {
  return thumbnailShard(key) + QLatin1Char('/') + sanitizeThumbnailKey(key) + QLatin1Char('_') +
         QString::number(size);
}

// Looks for the JPEG start marker, FF D8; write() gives anything else the .png extension.
bool isJpegData(const QByteArray& bytes) {
  return bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8;
}

std::vector<ThumbnailFolderFile> scanThumbnailFolder(const QString& folder) {
  std::vector<ThumbnailFolderFile> files;
  // The folder itself may be reached through a link; below it links are not followed.
  const int rootFd =
      ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return files;
  walkThumbnailFolder(rootFd, QString(), files);
  return files;
}

QHash<QString, qint64> readThumbnailIndexFile(const QString& folder) {
  QHash<QString, qint64> times;
  QFile file(folder + QLatin1Char('/') + kIndexFile);
  if (!file.open(QIODevice::ReadOnly)) return times;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  // Malformed text parses to a null document, which ends here too; the files then fall back to
  // their modification times.
  if (!doc.isObject()) return times;
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isDouble()) continue;
    // The bound lies just under 2^53 (about 9.007e15), up to which a double holds whole numbers
    // exactly, so the cast loses nothing.
    const double value = it.value().toDouble();
    // Only whole numbers are last-use times; JSON has no separate integer type.
    if (std::trunc(value) != value || std::abs(value) > 9.0e15) continue;
    times.insert(it.key(), static_cast<qint64>(value));
  }
  return times;
}

// Touches no disk; the hook runs when a call first needs the folder.
ThumbnailCacheStore::ThumbnailCacheStore(ThumbnailFolderHook hook, qint64 limitBytes)
    : hook_(std::move(hook)), limit_(limitBytes) {}

// Resolves the folder once and keeps it. A failure is logged and leaves folder_ unset, so the next
// call asks the hook again.
bool ThumbnailCacheStore::openFolder() {
  if (folder_) return true;
  try {
    if (!hook_) throw FileSystemException("no thumbnail folder hook");
    const QString folder = hook_();
    if (!QDir().mkpath(folder)) throw FileSystemException("cannot create the folder");
    folder_ = QDir::cleanPath(folder);
    return true;
  } catch (const std::exception& error) {
    core::logLine(kCacheArea,
                  QStringLiteral("a pasta do cache não abriu: ") + core::errorTypeName(error));
    return false;
  }
}

void ThumbnailCacheStore::ensureIndex() {
  if (index_) return;
  QHash<QString, ThumbnailCacheEntry> entries;
  if (folder_) {
    try {
      ++listings_;
      const std::vector<ThumbnailFolderFile> files = scanThumbnailFolder(*folder_);
      const QHash<QString, qint64> times = readThumbnailIndexFile(*folder_);
      entries.reserve(qsizetype(files.size()));
      // The files found decide the entries. A saved time whose file is gone is ignored, and a file
      // without a saved time counts as last used when it was modified.
      for (const auto& file : files) {
        entries.insert(file.name,
                       {file.size, times.value(file.name, file.modifiedMs), nextOrder_++});
      }
    } catch (const std::exception& error) {
      core::logLine(kCacheArea, QStringLiteral("falha ao ler o índice do cache: ") +
                                    core::errorTypeName(error));
    }
  }
  total_ = 0;
  for (const auto& entry : entries) total_ += entry.size;
  index_ = std::move(entries);
}

// Needs folder_ to be set, so call it only after openFolder() has succeeded.
QString ThumbnailCacheStore::path(const QString& name) const {
  return *folder_ + QLatin1Char('/') + name;
}

// Records a stored file. A replaced entry gives back its old size first and keeps its order: with
// a total of 500, going from 100 to 150 bytes gives 550.
void ThumbnailCacheStore::enter(const QString& name, qint64 size, qint64 nowMs) {
  auto it = index_->find(name);
  if (it != index_->end()) {
    total_ -= it->size;
    it->size = size;
    it->lastUseMs = nowMs;
  } else {
    index_->insert(name, {size, nowMs, nextOrder_++});
  }
  total_ += size;
  changed_ = true;
}

// Forgets an entry whose file could not be read and takes its bytes off the total; the file itself
// is left alone.
void ThumbnailCacheStore::dropEntry(const QString& name) {
  auto it = index_->find(name);
  if (it == index_->end()) return;
  total_ -= it->size;
  index_->erase(it);
}

void ThumbnailCacheStore::deleteFile(const QString& path) {
  // A file that is already gone, or that cannot go, changes nothing for the index.
  ::unlink(QFile::encodeName(path).constData());
}

// Answers from the index without opening the file, and does not count as a use.
bool ThumbnailCacheStore::contains(const QString& key, int size) {
  openFolder();
  ensureIndex();
  return index_->contains(jpgName(key, size)) || index_->contains(pngName(key, size));
}

bool ThumbnailCacheStore::write(const QString& key, int size, const QByteArray& bytes,
                                qint64 nowMs) {
  if (!openFolder()) return false;
  if (bytes.isEmpty()) return false;
  ensureIndex();
  const QString name = isJpegData(bytes) ? jpgName(key, size) : pngName(key, size);
  const QString target = path(name);
  try {
    if (!QDir().mkpath(QFileInfo(target).path())) {
      throw FileSystemException("cannot create the shard folder");
    }
    writeFileAtomically(target, bytes);
  } catch (const FileSystemException& error) {
    core::logLine(kCacheArea,
                  QStringLiteral("falha ao gravar no cache: ") + core::errorTypeName(error));
    return false;
  }
  // Entered only once the file is in place, so a failed write leaves the index and the total as
  // they were.
  enter(name, bytes.size(), nowMs);
  if (total_ > limit_) trim();
  return true;
}

QByteArray ThumbnailCacheStore::read(const QString& key, int size, qint64 nowMs) {
  if (!openFolder()) return QByteArray();
  ensureIndex();
  for (const QString& name : {jpgName(key, size), pngName(key, size)}) {
    auto it = index_->find(name);
    if (it == index_->end()) continue;
    QFile file(path(name));
    // The index may name a file that something else has deleted; dropping the entry turns that
    // into an ordinary miss.
    if (!file.open(QIODevice::ReadOnly)) {
      dropEntry(name);
      continue;
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even after an error, so without this check a cut-off image
    // could pass for a hit.
    if (file.error() != QFileDevice::NoError) {
      dropEntry(name);
      continue;
    }
    it->lastUseMs = nowMs;
    changed_ = true;
    return bytes;
  }
  return QByteArray();
}

void ThumbnailCacheStore::remove(const QStringList& keys) {
  if (!openFolder()) return;
  ensureIndex();
  for (const QString& key : keys) {
    // Only these sizes are looked up; a new thumbnail size must be added here, or its files would
    // stay behind.
    for (const int size : {256, 512}) {
      for (const QString& name : {jpgName(key, size), pngName(key, size)}) {
        auto it = index_->find(name);
        if (it == index_->end()) continue;
        total_ -= it->size;
        index_->erase(it);
        deleteFile(path(name));
        changed_ = true;
      }
    }
  }
}

// Deletes the least recently used files until the total is at most 90% of the limit, so that the
// next small write does not trim again. With a limit of 1,000 the target is 900: files of 200, 150
// and 700 bytes, oldest first, make 1,050, and dropping the first leaves 850. Callers see to it
// that changed_ is set.
void ThumbnailCacheStore::trim() {
  const qint64 target = static_cast<qint64>(std::floor(static_cast<double>(limit_) * 0.9));
  // A sorted copy, since the hash has no useful order and the loop below erases from it.
  std::vector<std::pair<QString, ThumbnailCacheEntry>> ordered;
  ordered.reserve(index_->size());
  for (auto it = index_->cbegin(); it != index_->cend(); ++it) ordered.emplace_back(it.key(), *it);
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.second.lastUseMs != b.second.lastUseMs) return a.second.lastUseMs < b.second.lastUseMs;
    // Equal times fall back to the order of entry, which is unique, so the outcome does not hang
    // on hash order.
    return a.second.order < b.second.order;
  });
  for (const auto& [name, entry] : ordered) {
    if (total_ <= target) break;
    deleteFile(path(name));
    total_ -= entry.size;
    index_->remove(name);
  }
}

bool ThumbnailCacheStore::setLimit(qint64 bytes) {
  // Kept before the folder is opened, so later writes obey it even if opening fails now.
  limit_ = bytes;
  if (!openFolder()) return false;
  ensureIndex();
  if (total_ <= limit_) return false;
  trim();
  // trim() does not set the flag itself, and saveIndex() would return without writing.
  changed_ = true;
  saveIndex();
  return true;
}

void ThumbnailCacheStore::clear() {
  if (!openFolder()) return;
  ensureIndex();
  // Goes by the index, so shard folders and files it does not know stay on disk.
  for (auto it = index_->cbegin(); it != index_->cend(); ++it) deleteFile(path(it.key()));
  index_->clear();
  total_ = 0;
  changed_ = true;
  saveIndex();
}

qint64 ThumbnailCacheStore::totalBytes() {
  openFolder();
  ensureIndex();
  return total_;
}

void ThumbnailCacheStore::saveIndex() {
  if (!changed_ || !index_ || !folder_) return;
  changed_ = false;
  std::vector<std::pair<qint64, std::pair<QString, qint64>>> ordered;
  ordered.reserve(index_->size());
  for (auto it = index_->cbegin(); it != index_->cend(); ++it) {
    ordered.push_back({it->order, {it.key(), it->lastUseMs}});
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  try {
    // Member by member: the names are distinct, and an object that looks each new name up
    // among those before it takes quadratic time over a full cache.
    QString json = QStringLiteral("{");
    for (const auto& [order, member] : ordered) {
      // The text starts as "{", so a length above 1 means a member is already there and a comma is
      // due.
      if (json.size() > 1) json += QLatin1Char(',');
      json += kit::encodeJson(kit::JsonValue(member.first));
      json += QLatin1Char(':');
      json += kit::encodeJson(kit::JsonValue(member.second));
    }
    json += QLatin1Char('}');
    const QByteArray text = json.toUtf8();
    // Written beside and swapped in, so a crash leaves the old index or the new one, never half.
    QSaveFile file(path(kIndexFile));
    // Throwing before commit() discards the temporary file and leaves the old index in place.
    if (!file.open(QIODevice::WriteOnly)) throw FileSystemException("cannot open index.json");
    if (file.write(text) != text.size()) throw FileSystemException("cannot write index.json");
    if (!file.commit()) throw FileSystemException("cannot replace index.json");
  } catch (const std::exception& error) {
    core::logLine(kCacheArea, QStringLiteral("falha ao gravar o índice do cache: ") +
                                  core::errorTypeName(error));
  }
}

}  // namespace vellora::library
