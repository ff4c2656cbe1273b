/*
 * Sends files to the host's trash through the media bridge and brings them back, sorting its
 * answers into what moved and what did not. Both calls match answers to requests by index, so the
 * bridge must give one answer per file, in the order asked.
 */
#include "app/library/system_trash.h"

namespace vellora::library {

QCoro::Task<SystemTrashResult> SystemTrash::trash(QStringList paths) {
  SystemTrashResult result;
  if (paths.isEmpty()) co_return result;
  auto moving = media_.trash(paths);
  const std::vector<std::optional<QString>> answers = co_await std::move(moving);
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const std::optional<QString>& answer = answers[std::size_t(i)];
    if (answer) {
      result.moved.push_back(TrashedFileMove{paths[i], *answer});
    } else {
      result.failedPaths << paths[i];
    }
  }
  co_return result;
}

QCoro::Task<QStringList> SystemTrash::restore(std::vector<TrashedFileMove> moves) {
  // Filtered before the pairs are built, so that answers[i] still belongs to moves[i] below.
  std::erase_if(moves, [](const TrashedFileMove& move) { return move.trashPath.isEmpty(); });
  if (moves.empty()) co_return QStringList();
  std::vector<RestorePair> pairs;
  pairs.reserve(moves.size());
  for (const TrashedFileMove& move : moves) pairs.push_back({move.trashPath, move.libraryPath});
  auto restoring = media_.restore(std::move(pairs));
  const std::vector<bool> answers = co_await std::move(restoring);
  QStringList back;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (answers[i]) back << moves[i].libraryPath;
  }
  co_return back;
}

}  // namespace vellora::library
