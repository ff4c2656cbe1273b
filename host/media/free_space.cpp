#include "host/media/file_operations.h"

#include <QFile>

#include <sys/statvfs.h>

#include <limits>

namespace vellora::host::media {

std::optional<qint64> freeSpace(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  struct statvfs volume {};
  if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0) return std::nullopt;
  // f_bavail leaves out the blocks kept for the superuser: a download cannot use them.
  const unsigned long long unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
  const unsigned long long blocks = volume.f_bavail;
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
  if (unit != 0 && blocks > kMax / unit) return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(blocks * unit);
}

}  // namespace vellora::host::media
