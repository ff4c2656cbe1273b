#include "app/library/scan_moves.h"

#include "app/library/media_files.h"

#include <QHash>

#include <algorithm>

namespace vellora::library {
namespace {

struct MoveKey {
  qint64 size;
  qint64 mtime;
  QString extension;
  bool operator==(const MoveKey&) const = default;
};

size_t qHash(const MoveKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.size, key.mtime, key.extension);
}

MoveKey keyOf(const MoveSide& side) {
  return {side.size, side.mtime, lowerCaseExtension(side.relPath)};
}

QStringView nameOf(const QString& relPath) {
  return QStringView(relPath).mid(relPath.lastIndexOf(u'/') + 1);
}

// How many trailing path segments two relative paths share ("a/b/c" and "x/b/c": 2).
int commonTail(QStringView a, QStringView b) {
  int segments = 0;
  qsizetype i = a.size();
  qsizetype j = b.size();
  while (i > 0 && j > 0 && a[i - 1] == b[j - 1]) {
    if (a[i - 1] == u'/') ++segments;
    --i;
    --j;
  }
  const bool aAtBoundary = i == 0 || a[i - 1] == u'/';
  const bool bAtBoundary = j == 0 || b[j - 1] == u'/';
  if (aAtBoundary && bAtBoundary && i != a.size()) ++segments;
  return segments;
}

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// Beyond this many row-and-file comparisons in one group of equal names, the group is
// left ambiguous rather than compared pair by pair.
constexpr std::size_t kMaxTailComparisons = 1 << 16;

// Pairs rows and files of one name by the longest shared tail, where a row's best file and
// that file's best row are each other and no other candidate ties; repeats until nothing
// more pairs. Removes the paired ones from `rows` and `files`.
void pairByTail(const std::vector<MoveSide>& gone, const std::vector<MoveSide>& added,
                std::vector<std::size_t>& rows, std::vector<std::size_t>& files, Pairs& out) {
  if (rows.size() * files.size() > kMaxTailComparisons) return;
  std::vector<std::vector<int>> tail(rows.size(), std::vector<int>(files.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t f = 0; f < files.size(); ++f) {
      tail[r][f] = commonTail(gone[rows[r]].relPath, added[files[f]].relPath);
    }
  }
  std::vector<bool> rowTaken(rows.size());
  std::vector<bool> fileTaken(files.size());
  // The single best partner of one side, or -1 when the best is shared.
  const auto bestFile = [&](std::size_t r) {
    int best = -1;
    std::ptrdiff_t at = -1;
    for (std::size_t f = 0; f < files.size(); ++f) {
      if (fileTaken[f]) continue;
      if (tail[r][f] > best) {
        best = tail[r][f];
        at = std::ptrdiff_t(f);
      } else if (tail[r][f] == best) {
        at = -1;
      }
    }
    return at;
  };
  const auto bestRow = [&](std::size_t f) {
    int best = -1;
    std::ptrdiff_t at = -1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rowTaken[r]) continue;
      if (tail[r][f] > best) {
        best = tail[r][f];
        at = std::ptrdiff_t(r);
      } else if (tail[r][f] == best) {
        at = -1;
      }
    }
    return at;
  };
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rowTaken[r]) continue;
      const std::ptrdiff_t f = bestFile(r);
      if (f < 0 || bestRow(std::size_t(f)) != std::ptrdiff_t(r)) continue;
      rowTaken[r] = true;
      fileTaken[std::size_t(f)] = true;
      out.emplace_back(rows[r], files[std::size_t(f)]);
      progress = true;
    }
  }
  std::vector<std::size_t> rowsLeft;
  std::vector<std::size_t> filesLeft;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!rowTaken[r]) rowsLeft.push_back(rows[r]);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!fileTaken[f]) filesLeft.push_back(files[f]);
  }
  rows = std::move(rowsLeft);
  files = std::move(filesLeft);
}

struct Group {
  std::vector<std::size_t> rows;
  std::vector<std::size_t> files;
};

// One group of rows and files alike in size, second and extension.
void matchGroup(const std::vector<MoveSide>& gone, const std::vector<MoveSide>& added, Group& group,
                Pairs& out) {
  if (group.rows.size() == 1 && group.files.size() == 1) {
    out.emplace_back(group.rows.front(), group.files.front());
    return;
  }
  QHash<QStringView, Group> byName;
  for (std::size_t r : group.rows) byName[nameOf(gone[r].relPath)].rows.push_back(r);
  for (std::size_t f : group.files) byName[nameOf(added[f].relPath)].files.push_back(f);

  std::vector<std::size_t> rowsLeft;
  std::vector<std::size_t> filesLeft;
  for (auto it = byName.begin(); it != byName.end(); ++it) {
    Group& named = it.value();
    if (!named.rows.empty() && !named.files.empty()) {
      if (named.rows.size() == 1 && named.files.size() == 1) {
        out.emplace_back(named.rows.front(), named.files.front());
        continue;
      }
      pairByTail(gone, added, named.rows, named.files, out);
      if (named.rows.size() == 1 && named.files.size() == 1) {
        out.emplace_back(named.rows.front(), named.files.front());
        continue;
      }
    }
    rowsLeft.insert(rowsLeft.end(), named.rows.begin(), named.rows.end());
    filesLeft.insert(filesLeft.end(), named.files.begin(), named.files.end());
  }
  // A renamed file among others that moved keeps its row when it is the only one left.
  if (rowsLeft.size() == 1 && filesLeft.size() == 1) {
    out.emplace_back(rowsLeft.front(), filesLeft.front());
  }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> matchMoves(const std::vector<MoveSide>& gone,
                                                            const std::vector<MoveSide>& added) {
  Pairs out;
  if (gone.empty() || added.empty()) return out;
  QHash<MoveKey, Group> groups;
  groups.reserve(qsizetype(gone.size()));
  for (std::size_t r = 0; r < gone.size(); ++r) groups[keyOf(gone[r])].rows.push_back(r);
  for (std::size_t f = 0; f < added.size(); ++f) {
    const auto group = groups.find(keyOf(added[f]));
    if (group != groups.end()) group->files.push_back(f);
  }
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    if (!it->files.empty()) matchGroup(gone, added, it.value(), out);
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

}  // namespace vellora::library
