#include "app/library/library_scanner.h"

#include "app/core/log.h"
#include "app/library/item_rows.h"
#include "app/library/media_bridge.h"
#include "app/library/media_files.h"
#include "app/library/random_hex_id.h"
#include "app/library/scan_changes.h"

#include <QHash>
#include <QSet>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace vellora::library {
namespace {

QString typeNameOf(const std::exception& error) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(error).name());
  std::free(demangled);
  const qsizetype scope = name.lastIndexOf(QStringLiteral("::"));
  return scope < 0 ? name : name.mid(scope + 2);
}

QString absolutePath(const QString& rootPath, const QString& relPath) {
  return relPath.isEmpty() ? rootPath : rootPath + u'/' + relPath;
}

// The relative path without its extension, lower-cased: stills and videos of one live photo
// share it, whatever the letter case of their names.
QString liveKey(const QString& relPath) {
  const qsizetype dot = relPath.lastIndexOf(u'.');
  const qsizetype slash = relPath.lastIndexOf(u'/');
  return (dot > slash ? relPath.left(dot) : relPath).toLower();
}

bool isLiveStill(const QString& relPath) {
  const QString ext = lowerCaseExtension(relPath);
  return ext == u"heic" || ext == u"heif" || ext == u"jpg" || ext == u"jpeg";
}

// A still and a video form a live photo when the video is a short clip and the camera's
// identifiers, where both exist, agree.
bool isLivePair(const std::optional<MediaProbe>& still, const std::optional<MediaProbe>& video) {
  if (!video || !video->durationMs) return false;
  if (*video->durationMs < 1 || *video->durationMs > 5000) return false;
  if (!still || !still->contentId || !video->contentId) return true;
  return *still->contentId == *video->contentId;
}

// Whether `relPath` lies in, or below, a folder that could not be listed.
bool underUnreadable(const QString& relPath, const QSet<QString>& unreadableDirs) {
  if (unreadableDirs.isEmpty()) return false;
  QString dir = parentDir(relPath);
  for (;;) {
    if (unreadableDirs.contains(dir)) return true;
    if (dir.isEmpty()) return false;
    dir = parentDir(dir);
  }
}

QString moveKey(qint64 size, qint64 mtime, const QString& relPath) {
  return QString::number(size) + u'|' + QString::number(mtime) + u'|' + lowerCaseExtension(relPath);
}

}  // namespace

LibraryScanner::LibraryScanner(database::LibraryIndexDatabase& db, ProbeFunction probe,
                               const core::Clock& clock, WalkFunction walk, int batchSize)
    : db_(db),
      probe_(std::move(probe)),
      clock_(clock),
      walk_(std::move(walk)),
      batchSize_(batchSize > 0 ? batchSize : kBatchSize) {}

LibraryScanner::LibraryScanner(database::LibraryIndexDatabase& db, MediaBridge& media,
                               const core::Clock& clock, WalkFunction walk, int batchSize)
    : LibraryScanner(
          db, [&media](QStringList paths) { return media.probe(std::move(paths)); }, clock,
          std::move(walk), batchSize) {}

QCoro::Task<std::vector<std::optional<MediaProbe>>> LibraryScanner::probeBatch(QStringList paths) {
  const std::size_t count = std::size_t(paths.size());
  if (count == 0) co_return std::vector<std::optional<MediaProbe>>();
  try {
    auto call = probe_(std::move(paths));
    std::vector<std::optional<MediaProbe>> probes = co_await std::move(call);
    if (probes.size() == count) co_return probes;
  } catch (const std::exception& error) {
    core::logLine(u"biblioteca",
                  QStringLiteral("falha na sondagem de um lote: ") + typeNameOf(error));
  }
  co_return std::vector<std::optional<MediaProbe>>(count);
}

QCoro::Task<ScanResult> LibraryScanner::scan(QString rootId, QString rootPath,
                                             std::optional<QStringList> subpaths,
                                             bool guardEmptyRoot, std::function<void()> onChanged,
                                             std::function<void(int)> onFilesFound,
                                             std::function<void(const ScanBatch&)> onBatch) {
  const QDateTime scanTime = clock_.now().toUTC();
  const bool whole = !subpaths.has_value();
  const auto changed = [&](const ScanBatch& batch) {
    if (onBatch) onBatch(batch);
    if (onChanged) onChanged();
  };

  // 1. The walk.
  auto walking = walk_(rootPath, subpaths);
  const WalkResult walk = co_await std::move(walking);
  if (!walk.ok) co_return ScanResult::notCompleted();

  // 2. The stored rows: all of the root, or the direct files of each folder walked.
  std::vector<FolderItem> rows;
  if (whole) {
    auto reading = queryFolderItems(db_, rootId);
    rows = co_await std::move(reading);
    if (guardEmptyRoot && walk.rootLooksEmpty() && !rows.empty()) {
      co_return ScanResult::notCompleted();
    }
  } else {
    QSet<QString> loaded;
    for (const QString& folder : *subpaths) {
      auto reading = queryFolderItems(db_, rootId, folder);
      std::vector<FolderItem> items = co_await std::move(reading);
      for (FolderItem& item : items) {
        if (parentDir(item.relPath) != folder || loaded.contains(item.id)) continue;
        loaded.insert(item.id);
        rows.push_back(std::move(item));
      }
    }
  }

  // 3. Rows by path and by paired video.
  QHash<QString, std::size_t> rowByPath;
  QHash<QString, std::size_t> rowByPair;
  rowByPath.reserve(qsizetype(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rowByPath.insert(rows[i].relPath, i);
    if (rows[i].pairRelPath) rowByPair.insert(*rows[i].pairRelPath, i);
  }

  // 4.
  if (onFilesFound) onFilesFound(int(walk.files.size()));

  // 5. Each walked file against its row.
  const std::vector<WalkedFile>& files = walk.files;
  QSet<QString> walked;
  walked.reserve(qsizetype(files.size()));
  std::vector<std::size_t> newFiles;
  std::vector<std::pair<std::size_t, std::size_t>> changedFiles;  // file, row
  QStringList returnedIds;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const WalkedFile& file = files[f];
    walked.insert(file.relPath);
    const auto found = rowByPath.constFind(file.relPath);
    if (found == rowByPath.constEnd()) {
      // A live photo's video is kept by its still's row, even while that row is missing.
      if (!rowByPair.contains(file.relPath)) newFiles.push_back(f);
      continue;
    }
    const FolderItem& row = rows[*found];
    if (row.size == file.size && row.mtime == file.mtime) {
      if (row.missingSince) returnedIds << row.id;
    } else {
      changedFiles.emplace_back(f, *found);
    }
  }

  // 6. Rows whose file was not walked, unless their file or folder could not be read.
  std::vector<std::size_t> gone;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const QString& path = rows[r].relPath;
    if (walked.contains(path) || walk.unreadableFiles.contains(path) ||
        underUnreadable(path, walk.unreadableDirs)) {
      continue;
    }
    gone.push_back(r);
  }

  // 7. Moves: one gone row and one new file alike in size, second and extension.
  ScanChanges first;
  if (!gone.empty() && !newFiles.empty()) {
    QHash<QString, std::vector<std::size_t>> goneByKey;
    QHash<QString, std::vector<std::size_t>> newByKey;
    for (std::size_t r : gone) {
      goneByKey[moveKey(rows[r].size, rows[r].mtime, rows[r].relPath)].push_back(r);
    }
    for (std::size_t f : newFiles) {
      newByKey[moveKey(files[f].size, files[f].mtime, files[f].relPath)].push_back(f);
    }
    QSet<std::size_t> movedRows;
    QSet<std::size_t> movedFiles;
    for (auto it = goneByKey.cbegin(); it != goneByKey.cend(); ++it) {
      const auto candidates = newByKey.constFind(it.key());
      if (it->size() != 1 || candidates == newByKey.cend() || candidates->size() != 1) continue;
      movedRows.insert(it->front());
      movedFiles.insert(candidates->front());
    }
    if (!movedRows.isEmpty()) {
      // In walk order, so the writes do not depend on hash order.
      std::vector<std::size_t> stillNew;
      for (std::size_t f : newFiles) {
        if (!movedFiles.contains(f)) {
          stillNew.push_back(f);
          continue;
        }
        const std::size_t r =
            goneByKey.value(moveKey(files[f].size, files[f].mtime, files[f].relPath)).front();
        first.moves.emplace_back(rows[r].id, files[f].relPath);
      }
      newFiles = std::move(stillNew);
      std::erase_if(gone, [&](std::size_t r) { return movedRows.contains(r); });
    }
  }

  // 8. Gone rows: marked missing the first time; deleted by a later whole-root scan.
  ScanResult result;
  for (std::size_t r : gone) {
    const FolderItem& row = rows[r];
    if (!row.missingSince) {
      first.markMissingIds << row.id;
    } else if (whole && *row.missingSince < scanTime &&
               !walk.placeholderFiles.contains(row.relPath)) {
      first.deleteIds << row.id;
      if (walk.listedDirs.contains(parentDir(row.relPath))) result.departedListedIds << row.id;
    }
  }

  // 9. Stills whose video is gone become plain images.
  for (const FolderItem& row : rows) {
    if (!row.pairRelPath || !walked.contains(row.relPath)) continue;
    const QString& pair = *row.pairRelPath;
    if (walked.contains(pair) || walk.unreadableFiles.contains(pair) ||
        underUnreadable(pair, walk.unreadableDirs)) {
      continue;
    }
    database::LibraryItemModelCompanion unpaired;
    unpaired.id = row.id;
    unpaired.kind = item_kind::image;
    unpaired.pairRelPath = std::optional<QString>();
    first.updateRows.push_back(std::move(unpaired));
  }

  // 10. The first write, even when empty.
  result.moved = int(first.moves.size());
  result.missing = int(first.markMissingIds.size());
  result.returned = int(returnedIds.size());
  result.changed = int(first.updateRows.size());
  result.departedIds = first.deleteIds;
  first.clearMissingIds = returnedIds;
  const ScanBatch firstBatch = first.touched();
  auto writing = applyScanChanges(db_, scanTime, std::move(first));
  co_await std::move(writing);
  if (!firstBatch.isEmpty()) changed(firstBatch);

  // 11. Live-photo candidates: a new video and a new still of the same name.
  QHash<QString, std::size_t> videoByKey;
  for (std::size_t f : newFiles) {
    if (lowerCaseExtension(files[f].relPath) == u"mov") {
      videoByKey.insert(liveKey(files[f].relPath), f);
    }
  }
  QHash<std::size_t, std::size_t> candidateOf;  // still to video
  QSet<std::size_t> candidateVideos;
  if (!videoByKey.isEmpty()) {
    for (std::size_t f : newFiles) {
      if (!isLiveStill(files[f].relPath)) continue;
      const auto video = videoByKey.constFind(liveKey(files[f].relPath));
      if (video == videoByKey.cend()) continue;
      candidateOf.insert(f, *video);
      candidateVideos.insert(*video);
    }
    std::erase_if(newFiles, [&](std::size_t f) { return candidateVideos.contains(f); });
  }
  // A candidate video gets a row of its own only if no still took it, decided at the batch of
  // the last still that names it.
  QHash<std::size_t, std::size_t> lastStillOf;  // video to its last still's place in newFiles
  for (std::size_t i = 0; i < newFiles.size(); ++i) {
    const auto video = candidateOf.constFind(newFiles[i]);
    if (video != candidateOf.cend()) lastStillOf.insert(*video, i);
  }
  QSet<std::size_t> confirmedVideos;

  // 12. New files, batch by batch.
  const auto batch = std::size_t(batchSize_);
  for (std::size_t start = 0; start < newFiles.size(); start += batch) {
    const std::size_t end = std::min(newFiles.size(), start + batch);
    QStringList paths;
    std::vector<std::size_t> batchVideos;
    QHash<std::size_t, qsizetype> probeIndex;  // video to its place among the probes
    for (std::size_t i = start; i < end; ++i)
      paths << absolutePath(rootPath, files[newFiles[i]].relPath);
    for (std::size_t i = start; i < end; ++i) {
      const auto video = candidateOf.constFind(newFiles[i]);
      if (video == candidateOf.cend() || probeIndex.contains(*video)) continue;
      probeIndex.insert(*video, paths.size());
      batchVideos.push_back(*video);
      paths << absolutePath(rootPath, files[*video].relPath);
    }
    const int probedHere = int(paths.size());
    auto probing = probeBatch(std::move(paths));
    const std::vector<std::optional<MediaProbe>> probes = co_await std::move(probing);

    ScanChanges step;
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t f = newFiles[i];
      ItemRowOptions options;
      options.firstSeenAt = scanTime;
      const auto video = candidateOf.constFind(f);
      const std::optional<MediaProbe>& probe = probes[i - start];
      if (video != candidateOf.cend() &&
          isLivePair(probe, probes[std::size_t(probeIndex.value(*video))])) {
        options.pairRelPath = files[*video].relPath;
        confirmedVideos.insert(*video);
      }
      step.insertRows.push_back(buildItemCompanion(QStringLiteral("f:") + randomHexId(), files[f],
                                                   probe, rootId, options));
    }
    for (std::size_t video : batchVideos) {
      const std::size_t last = lastStillOf.value(video);
      if (confirmedVideos.contains(video) || last >= end) continue;
      ItemRowOptions options;
      options.firstSeenAt = scanTime;
      step.insertRows.push_back(
          buildItemCompanion(QStringLiteral("f:") + randomHexId(), files[video],
                             probes[std::size_t(probeIndex.value(video))], rootId, options));
    }
    result.added += int(step.insertRows.size());
    result.probed += probedHere;
    const ScanBatch inserted = step.touched();
    auto inserting = applyScanChanges(db_, scanTime, std::move(step));
    co_await std::move(inserting);
    changed(inserted);
  }

  // 13. Changed files, batch by batch: same id and first-seen time, probed again.
  for (std::size_t start = 0; start < changedFiles.size(); start += batch) {
    const std::size_t end = std::min(changedFiles.size(), start + batch);
    QStringList paths;
    for (std::size_t i = start; i < end; ++i) {
      paths << absolutePath(rootPath, files[changedFiles[i].first].relPath);
    }
    auto probing = probeBatch(paths);
    const std::vector<std::optional<MediaProbe>> probes = co_await std::move(probing);
    ScanChanges step;
    for (std::size_t i = start; i < end; ++i) {
      const auto [f, r] = changedFiles[i];
      const FolderItem& row = rows[r];
      ItemRowOptions options;
      options.keepFirstSeen = true;
      options.firstSeenAt = scanTime;
      if (row.pairRelPath && walked.contains(*row.pairRelPath))
        options.pairRelPath = row.pairRelPath;
      step.updateRows.push_back(
          buildItemCompanion(row.id, files[f], probes[i - start], rootId, options));
      result.changedIds << row.id;
    }
    result.probed += int(end - start);
    const ScanBatch updated = step.touched();
    auto updating = applyScanChanges(db_, scanTime, std::move(step));
    co_await std::move(updating);
    changed(updated);
  }

  // 14.
  result.completed = true;
  result.full = whole && walk.unreadableDirs.isEmpty() && walk.unreadableFiles.isEmpty();
  result.seen = int(files.size());
  result.changed += int(changedFiles.size());
  co_return result;
}

}  // namespace vellora::library
