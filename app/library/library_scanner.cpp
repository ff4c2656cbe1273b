#include "app/library/library_scanner.h"

#include "app/core/log.h"
#include "app/library/item_rows.h"
#include "app/library/live_pairs.h"
#include "app/library/media_bridge.h"
#include "app/library/media_files.h"
#include "app/library/random_hex_id.h"
#include "app/library/scan_changes.h"
#include "app/library/scan_moves.h"

#include <QHash>
#include <QMap>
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

QString fileKey(qint64 size, qint64 mtime, const QString& extension) {
  return QString::number(size) + u'|' + QString::number(mtime) + u'|' + extension;
}

// One log line per folder that holds media files the library cannot name; answers their
// size, second and extension keys.
QSet<QString> logUnnamedFiles(const QString& rootPath, const std::vector<UnnamedFile>& files) {
  QSet<QString> keys;
  QMap<QString, int> perFolder;
  for (const UnnamedFile& file : files) {
    keys.insert(fileKey(file.size, file.mtime, file.extension));
    ++perFolder[file.folder];
  }
  for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
    core::logLine(u"biblioteca",
                  QStringLiteral("arquivos de nome ilegível ficaram de fora (%1): ").arg(*it) +
                      absolutePath(rootPath, it.key()));
  }
  return keys;
}

// A stored row by id and current place.
struct RowAt {
  QString id;
  QString relPath;
};

// A new video whose still (or stills) already have rows.
struct LateVideo {
  std::size_t video;  // index into the walked files
  std::vector<RowAt> stills;
};

// New stills whose video already has a row of its own.
struct LateStills {
  RowAt video;
  std::vector<std::size_t> stills;  // indexes into the walked files, in walk order
};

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
                                             std::function<void(const ScanBatch&)> onBatch,
                                             bool sweep) {
  const QDateTime scanTime = clock_.now().toUTC();
  const bool whole = !subpaths.has_value();
  const auto changed = [&](const ScanBatch& batch) {
    if (onBatch) onBatch(batch);
    if (onChanged) onChanged();
  };

  // 1. The walk.
  // A whole scan reads the root's rows on the database's thread while the walk lists the
  // disk on its own: the two take about as long as each other.
  auto walking = walk_(rootPath, subpaths);
  std::optional<QCoro::Task<std::vector<FolderItem>>> reading;
  if (whole) reading.emplace(queryFolderItems(db_, rootId));
  const WalkResult walk = co_await std::move(walking);
  std::vector<FolderItem> rows;
  if (reading) rows = co_await std::move(*reading);
  if (!walk.ok) co_return ScanResult::notCompleted();

  // 2. The stored rows: all of the root, or the direct files of each folder walked.
  if (whole) {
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
  std::vector<bool> unchangedRows(rows.size());  // walked at their own place, unchanged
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
      unchangedRows[*found] = true;
      if (row.missingSince) returnedIds << row.id;
    } else {
      changedFiles.emplace_back(f, *found);
    }
  }

  // 6. Rows whose file was not walked, unless their file or folder could not be read, or a
  // file the library cannot name is alike (it may be this row's file, renamed).
  const QSet<QString> unnamedKeys = logUnnamedFiles(rootPath, walk.unnamedFiles);
  std::vector<std::size_t> gone;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const FolderItem& row = rows[r];
    const QString& path = row.relPath;
    if (walked.contains(path) || walk.unreadableFiles.contains(path) ||
        underUnreadable(path, walk.unreadableDirs)) {
      continue;
    }
    if (!unnamedKeys.isEmpty() &&
        unnamedKeys.contains(fileKey(row.size, row.mtime, lowerCaseExtension(path)))) {
      continue;
    }
    gone.push_back(r);
  }

  // 7. Moves: a gone row and a new file that are the same file under another path. A partial
  // scan also looks among the root's rows already missing elsewhere (a folder moved out and
  // back in at another place).
  ScanChanges first;
  std::vector<std::pair<FolderItem, QString>> movedItems;  // row as stored, its new path
  if (!newFiles.empty()) {
    std::vector<FolderItem> missingElsewhere;
    if (!whole) {
      auto reading = queryMissingFolderItems(db_, rootId);
      missingElsewhere = co_await std::move(reading);
      QSet<QString> loaded;
      for (const FolderItem& row : rows) loaded.insert(row.id);
      std::erase_if(missingElsewhere,
                    [&](const FolderItem& row) { return loaded.contains(row.id); });
    }
    std::vector<const FolderItem*> candidates;
    for (std::size_t r : gone) candidates.push_back(&rows[r]);
    for (const FolderItem& row : missingElsewhere) candidates.push_back(&row);
    std::vector<MoveSide> goneSides;
    goneSides.reserve(candidates.size());
    for (const FolderItem* row : candidates) {
      goneSides.push_back({row->relPath, row->size, row->mtime});
    }
    std::vector<MoveSide> newSides;
    newSides.reserve(newFiles.size());
    for (std::size_t f : newFiles) {
      newSides.push_back({files[f].relPath, files[f].size, files[f].mtime});
    }
    const auto moves = matchMoves(goneSides, newSides);
    if (!moves.empty()) {
      QSet<QString> movedIds;
      std::vector<bool> movedFile(newFiles.size());
      for (const auto& [g, n] : moves) {
        const QString& newPath = files[newFiles[n]].relPath;
        first.moves.emplace_back(candidates[g]->id, newPath);
        movedItems.emplace_back(*candidates[g], newPath);
        movedIds.insert(candidates[g]->id);
        movedFile[n] = true;
      }
      std::vector<std::size_t> stillNew;
      for (std::size_t i = 0; i < newFiles.size(); ++i) {
        if (!movedFile[i]) stillNew.push_back(newFiles[i]);
      }
      newFiles = std::move(stillNew);
      std::erase_if(gone, [&](std::size_t r) { return movedIds.contains(rows[r].id); });
    }
  }

  // 8. Gone rows: marked missing the first time; deleted by a later whole-root sweep.
  ScanResult result;
  for (std::size_t r : gone) {
    const FolderItem& row = rows[r];
    if (!row.missingSince) {
      first.markMissingIds << row.id;
    } else if (whole && sweep && *row.missingSince < scanTime &&
               !walk.placeholderFiles.contains(row.relPath)) {
      first.deleteIds << row.id;
      if (walk.listedDirs.contains(parentDir(row.relPath))) result.departedListedIds << row.id;
    }
  }

  // New live-photo videos by name; a later video wins on an equal name.
  QHash<QString, std::size_t> newVideoByKey;
  for (std::size_t f : newFiles) {
    if (isLiveVideo(files[f].relPath)) newVideoByKey.insert(liveKey(files[f].relPath), f);
  }
  const auto pairIsOut = [&](const QString& pair) {
    return !walked.contains(pair) && !walk.unreadableFiles.contains(pair) &&
           !underUnreadable(pair, walk.unreadableDirs);
  };
  const auto unpair = [](const QString& id) {
    database::LibraryItemModelCompanion unpaired;
    unpaired.id = id;
    unpaired.kind = item_kind::image;
    unpaired.pairRelPath = std::optional<QString>();
    return unpaired;
  };

  // 9. Stills whose video is gone become plain images. A still that moved takes along the new
  // video named like it at its new place (the two moved together).
  int unpaired = 0;
  QSet<QString> unpairedIds;
  for (const FolderItem& row : rows) {
    if (!row.pairRelPath || !walked.contains(row.relPath) || !pairIsOut(*row.pairRelPath)) continue;
    first.updateRows.push_back(unpair(row.id));
    unpairedIds.insert(row.id);
    ++unpaired;
  }
  std::vector<std::pair<QString, QString>> movedLooseStills;  // id, new path
  for (const auto& [row, newPath] : movedItems) {
    if (!isLiveStill(newPath)) continue;
    if (!row.pairRelPath) {
      movedLooseStills.emplace_back(row.id, newPath);
      continue;
    }
    const auto video = newVideoByKey.constFind(liveKey(newPath));
    if (video != newVideoByKey.cend()) {
      database::LibraryItemModelCompanion repaired;
      repaired.id = row.id;
      repaired.kind = item_kind::live;
      repaired.pairRelPath = files[*video].relPath;
      first.updateRows.push_back(std::move(repaired));
      std::erase(newFiles, *video);
      newVideoByKey.erase(video);
    } else if (pairIsOut(*row.pairRelPath)) {
      first.updateRows.push_back(unpair(row.id));
      movedLooseStills.emplace_back(row.id, newPath);
      ++unpaired;
    }
  }

  // 10. The first write, even when empty.
  result.moved = int(first.moves.size());
  result.missing = int(first.markMissingIds.size());
  result.returned = int(returnedIds.size());
  result.changed = unpaired;
  result.departedIds = first.deleteIds;
  first.clearMissingIds = returnedIds;
  const ScanBatch firstBatch = first.touched();
  auto writing = applyScanChanges(db_, scanTime, std::move(first));
  co_await std::move(writing);
  if (!firstBatch.isEmpty()) changed(firstBatch);

  // 11. Live-photo candidates: a new video and a new still of the same name.
  QHash<std::size_t, std::size_t> candidateOf;  // still to video
  QSet<std::size_t> candidateVideos;
  if (!newVideoByKey.isEmpty()) {
    for (std::size_t f : newFiles) {
      if (!isLiveStill(files[f].relPath)) continue;
      const auto video = newVideoByKey.constFind(liveKey(files[f].relPath));
      if (video == newVideoByKey.cend()) continue;
      candidateOf.insert(f, *video);
      candidateVideos.insert(*video);
    }
    std::erase_if(newFiles, [&](std::size_t f) { return candidateVideos.contains(f); });
  }

  // Halves that came in different scans: a new video whose still has a row, or a new still
  // whose video has a row of its own. They are probed together and paired by the same test.
  std::vector<LateVideo> lateVideos;
  std::vector<LateStills> lateStills;
  {
    QHash<QString, std::size_t> loneVideoByKey;  // new videos no new still names
    for (auto it = newVideoByKey.cbegin(); it != newVideoByKey.cend(); ++it) {
      if (!candidateVideos.contains(*it)) loneVideoByKey.insert(it.key(), *it);
    }
    QHash<QString, std::size_t> loneStillByKey;  // first new still of each name without a video
    std::vector<std::size_t> loneStills;
    for (std::size_t f : newFiles) {
      if (isLiveStill(files[f].relPath) && !candidateOf.contains(f)) loneStills.push_back(f);
    }
    if (!loneVideoByKey.isEmpty() || !loneStills.empty()) {
      // Rows found at their own place (or just moved there) that can take the other half.
      QHash<QString, std::vector<RowAt>> stillRowsByKey;
      QHash<QString, RowAt> videoRowByKey;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const FolderItem& row = rows[r];
        if (!unchangedRows[r]) continue;
        if (!loneVideoByKey.isEmpty() && isLiveStill(row.relPath) &&
            (!row.pairRelPath || unpairedIds.contains(row.id))) {
          stillRowsByKey[liveKey(row.relPath)].push_back({row.id, row.relPath});
        } else if (!loneStills.empty() && isLiveVideo(row.relPath) && !row.pairRelPath) {
          videoRowByKey.insert(liveKey(row.relPath), {row.id, row.relPath});
        }
      }
      for (const auto& [id, newPath] : movedLooseStills) {
        if (!loneVideoByKey.isEmpty()) stillRowsByKey[liveKey(newPath)].push_back({id, newPath});
      }
      for (auto it = loneVideoByKey.cbegin(); it != loneVideoByKey.cend(); ++it) {
        const auto stills = stillRowsByKey.constFind(it.key());
        if (stills != stillRowsByKey.cend()) lateVideos.push_back({*it, *stills});
      }
      QHash<QString, std::size_t> lateStillsAt;
      for (std::size_t f : loneStills) {
        const QString key = liveKey(files[f].relPath);
        const auto video = videoRowByKey.constFind(key);
        if (video == videoRowByKey.cend()) continue;
        const auto at = lateStillsAt.constFind(key);
        if (at != lateStillsAt.cend()) {
          lateStills[*at].stills.push_back(f);
        } else {
          lateStillsAt.insert(key, lateStills.size());
          lateStills.push_back({*video, {f}});
        }
      }
      QSet<std::size_t> late;
      for (const LateVideo& v : lateVideos) late.insert(v.video);
      for (const LateStills& s : lateStills) {
        for (std::size_t f : s.stills) late.insert(f);
      }
      std::sort(lateVideos.begin(), lateVideos.end(),
                [](const LateVideo& a, const LateVideo& b) { return a.video < b.video; });
      std::erase_if(newFiles, [&](std::size_t f) { return late.contains(f); });
    }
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
  const auto newId = [this] { return QStringLiteral("f:") + ids_.next(); };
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
    step.insertRows.reserve(end - start + batchVideos.size());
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
      step.insertRows.push_back(buildItemCompanion(newId(), files[f], probe, rootId, options));
    }
    for (std::size_t video : batchVideos) {
      const std::size_t last = lastStillOf.value(video);
      if (confirmedVideos.contains(video) || last >= end) continue;
      ItemRowOptions options;
      options.firstSeenAt = scanTime;
      step.insertRows.push_back(buildItemCompanion(
          newId(), files[video], probes[std::size_t(probeIndex.value(video))], rootId, options));
    }
    result.added += int(step.insertRows.size());
    result.probed += probedHere;
    const ScanBatch inserted = step.touched();
    auto inserting = applyScanChanges(db_, scanTime, std::move(step));
    co_await std::move(inserting);
    changed(inserted);
  }

  // Late halves: a still row confirmed by its new video becomes live (the video gets no row);
  // a video row confirmed by a new still becomes that live photo under the same id, so what
  // the user did with the item stays with it. Unconfirmed halves get rows of their own.
  if (!lateVideos.empty() || !lateStills.empty()) {
    QStringList paths;
    for (const LateVideo& v : lateVideos) {
      paths << absolutePath(rootPath, files[v.video].relPath);
      for (const RowAt& still : v.stills) paths << absolutePath(rootPath, still.relPath);
    }
    for (const LateStills& s : lateStills) {
      paths << absolutePath(rootPath, s.video.relPath);
      for (std::size_t f : s.stills) paths << absolutePath(rootPath, files[f].relPath);
    }
    result.probed += int(paths.size());
    std::vector<std::optional<MediaProbe>> probes;
    for (qsizetype start = 0; start < paths.size(); start += qsizetype(batch)) {
      auto probing = probeBatch(paths.mid(start, qsizetype(batch)));
      std::vector<std::optional<MediaProbe>> part = co_await std::move(probing);
      probes.insert(probes.end(), std::make_move_iterator(part.begin()),
                    std::make_move_iterator(part.end()));
    }

    ScanChanges step;
    std::size_t at = 0;
    ItemRowOptions fresh;
    fresh.firstSeenAt = scanTime;
    for (const LateVideo& v : lateVideos) {
      const std::optional<MediaProbe>& videoProbe = probes[at++];
      bool taken = false;
      for (const RowAt& still : v.stills) {
        if (!isLivePair(probes[at++], videoProbe)) continue;
        database::LibraryItemModelCompanion live;
        live.id = still.id;
        live.kind = item_kind::live;
        live.pairRelPath = files[v.video].relPath;
        step.updateRows.push_back(std::move(live));
        ++result.changed;
        taken = true;
      }
      if (!taken) {
        step.insertRows.push_back(
            buildItemCompanion(newId(), files[v.video], videoProbe, rootId, fresh));
      }
    }
    for (const LateStills& s : lateStills) {
      const std::optional<MediaProbe>& videoProbe = probes[at++];
      bool rowTaken = false;
      for (std::size_t f : s.stills) {
        const std::optional<MediaProbe>& stillProbe = probes[at++];
        if (!isLivePair(stillProbe, videoProbe)) {
          step.insertRows.push_back(
              buildItemCompanion(newId(), files[f], stillProbe, rootId, fresh));
          continue;
        }
        ItemRowOptions options = fresh;
        options.pairRelPath = s.video.relPath;
        if (rowTaken) {
          step.insertRows.push_back(
              buildItemCompanion(newId(), files[f], stillProbe, rootId, options));
          continue;
        }
        options.keepFirstSeen = true;
        step.updateRows.push_back(
            buildItemCompanion(s.video.id, files[f], stillProbe, rootId, options));
        result.changedIds << s.video.id;
        ++result.changed;
        rowTaken = true;
      }
    }
    result.added += int(step.insertRows.size());
    const ScanBatch paired = step.touched();
    auto writing = applyScanChanges(db_, scanTime, std::move(step));
    co_await std::move(writing);
    changed(paired);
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
