#pragma once

#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

namespace vellora::library {

// A file or row as the move matcher sees it.
struct MoveSide {
  QString relPath;
  qint64 size = 0;
  qint64 mtime = 0;  // whole seconds
};

// Pairs rows whose file is gone with new files that are the same file under another path.
// Only a row and a file alike in size, modification second and lower-case extension can
// pair. Where several are alike, the file name decides (then the longest run of equal
// trailing folders, so a folder moved as a whole keeps every row); a row and a file left
// alone with each other after that pair too. What stays ambiguous is not paired.
//
// Returns (index into `gone`, index into `added`) pairs, ordered by the index into `added`.
std::vector<std::pair<std::size_t, std::size_t>> matchMoves(const std::vector<MoveSide>& gone,
                                                            const std::vector<MoveSide>& added);

}  // namespace vellora::library
