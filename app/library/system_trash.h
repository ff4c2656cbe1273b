#pragma once

#include "app/core/value.h"
#include "app/library/media_bridge.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <tuple>
#include <vector>

namespace vellora::library {

// One file that went to the system trash: where it was, and where the host put it.
struct TrashedFileMove {
  QString libraryPath;
  QString trashPath;

  auto fields() const { return std::tie(libraryPath, trashPath); }
  VELLORA_VALUE(TrashedFileMove)
};

// What one trash call did: the files moved, in the order asked, and the paths left in place.
struct SystemTrashResult {
  std::vector<TrashedFileMove> moved;
  QStringList failedPaths;

  auto fields() const { return std::tie(moved, failedPaths); }
  VELLORA_VALUE(SystemTrashResult)
};

// The library's way to the desktop trash and back, through the host's media channel. A host
// without the channel moves nothing (every path fails, every restore answers false).
// Holds the bridge, which must outlive it. UI thread only.
class SystemTrash {
 public:
  explicit SystemTrash(MediaBridge& media) : media_(media) {}
  SystemTrash(const SystemTrash&) = delete;
  SystemTrash& operator=(const SystemTrash&) = delete;

  QCoro::Task<SystemTrashResult> trash(QStringList paths);
  // Puts the moves that have a trash path back; answers the library paths that came back.
  QCoro::Task<QStringList> restore(std::vector<TrashedFileMove> moves);

 private:
  MediaBridge& media_;
};

}  // namespace vellora::library
