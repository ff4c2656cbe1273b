/*
 * Opens a path, makes sure it is a regular file, and reads it by absolute offset. open() records
 * the size once; read() and readAll() then go through pread, which leaves the descriptor's own
 * position alone, so callers that share it do not disturb each other. A descriptor of -1 marks an
 * object that has been moved from, with nothing left to close.
 */
#include "host/media/thumbs/media_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace vellora::host::thumbs {

std::optional<MediaFile> MediaFile::open(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QByteArray name = QFile::encodeName(path);
  // O_NONBLOCK: opening a FIFO must not wait for a writer. It is dropped again below for the
  // regular file that remains.
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // Asked of the open descriptor, not the path, so the answer holds for the file that is read even
  // if the name changes hands.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return MediaFile(fd, static_cast<qint64>(info.st_size));
}

MediaFile::MediaFile(MediaFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

MediaFile& MediaFile::operator=(MediaFile&& other) noexcept {
  if (this != &other) {
    // The old descriptor would leak without this; the self check above keeps a self-move from
    // closing its own.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

MediaFile::~MediaFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<QByteArray> MediaFile::read(qint64 offset, qint64 count) const {
  if (offset < 0 || count < 0) return std::nullopt;
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  qint64 done = 0;
  // pread may return less than asked, so each round continues after the bytes already in place.
  while (done < count) {
    const ssize_t got = ::pread(fd_, bytes.data() + done, static_cast<size_t>(count - done),
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  bytes.truncate(static_cast<qsizetype>(done));
  return bytes;
}

// Goes by the size at opening: bytes appended since are left out, and a file cut short since gives
// fewer.
std::optional<QByteArray> MediaFile::readAll(qint64 limit) const {
  if (size_ > limit) return std::nullopt;
  return read(0, size_);
}

bool isRegularFile(const QString& path) {
  if (path.isEmpty()) return false;
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace vellora::host::thumbs
