#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vellora::host::media {

// A read-only regular file for one probe, read by offset, with the probe's deadline. Owned by
// one probe on one thread.
class ProbeFile {
 public:
  // Opens `path` when it names a regular file (after symbolic links). A FIFO, a device, a
  // socket or a folder answers nullptr at once, without blocking and without opening it for
  // more than a look.
  static std::unique_ptr<ProbeFile> open(const QString& path, QDeadlineTimer deadline);

  // A second descriptor for a regular file already open as `fd` (which stays its caller's);
  // nullptr when `fd` is not a regular file.
  static std::unique_ptr<ProbeFile> duplicate(int fd, QDeadlineTimer deadline);

  ~ProbeFile();
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;

  int fd() const { return fd_; }
  std::int64_t size() const { return size_; }
  const QString& path() const { return path_; }

  // Reads up to `count` bytes at `offset`; answers how many were read (0 at the end), or -1
  // on an error or once the deadline has passed.
  std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t count);

  // True once the deadline has passed; a probe that saw this gives no result.
  bool expired() const;

 private:
  ProbeFile(int fd, std::int64_t size, QString path, QDeadlineTimer deadline);

  int fd_;
  std::int64_t size_;
  QString path_;
  QDeadlineTimer deadline_;
  mutable bool expired_ = false;
};

}  // namespace vellora::host::media
