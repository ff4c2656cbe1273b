#include "host/media/probe/probe_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace vellora::host::media {

std::unique_ptr<ProbeFile> ProbeFile::open(const QString& path, QDeadlineTimer deadline) {
  const QByteArray name = QFile::encodeName(path);
  // Look before opening: opening a FIFO blocks until a writer comes, and opening some
  // devices has effects of its own.
  struct stat before {};
  if (name.isEmpty() || ::stat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode)) {
    return nullptr;
  }
  // The name may have been replaced between the look and the open; O_NONBLOCK keeps that
  // open from waiting, and the second look decides.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ProbeFile>(new ProbeFile(fd, opened.st_size, path, deadline));
}

std::unique_ptr<ProbeFile> ProbeFile::duplicate(int fd, QDeadlineTimer deadline) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  struct stat info {};
  if (::fstat(copy, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(copy);
    return nullptr;
  }
  return std::unique_ptr<ProbeFile>(
      new ProbeFile(copy, info.st_size, QStringLiteral("/proc/self/fd/%1").arg(copy), deadline));
}

ProbeFile::ProbeFile(int fd, std::int64_t size, QString path, QDeadlineTimer deadline)
    : fd_(fd), size_(size), path_(std::move(path)), deadline_(deadline) {}

ProbeFile::~ProbeFile() {
  ::close(fd_);
}

bool ProbeFile::expired() const {
  if (!expired_ && deadline_.hasExpired()) expired_ = true;
  return expired_;
}

std::int64_t ProbeFile::readAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (offset < 0 || expired()) return -1;
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR && !expired()) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace vellora::host::media
