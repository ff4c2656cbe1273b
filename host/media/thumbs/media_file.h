#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellora::host::thumbs {

// One regular file opened for reading. Anything else under the name (a folder, FIFO, socket or
// device) is never opened for decoding: a FIFO would block the worker and a device never ends.
// Move-only; closes its descriptor when it goes.
class MediaFile {
 public:
  static std::optional<MediaFile> open(const QString& path);

  MediaFile(MediaFile&& other) noexcept;
  MediaFile& operator=(MediaFile&& other) noexcept;
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;
  ~MediaFile();

  int descriptor() const { return fd_; }
  // Size when the file was opened.
  qint64 size() const { return size_; }

  // Up to `count` bytes from `offset` (fewer at the end of the file); none on a read error.
  std::optional<QByteArray> read(qint64 offset, qint64 count) const;
  // The whole file, or none when it is larger than `limit` bytes or cannot be read.
  std::optional<QByteArray> readAll(qint64 limit) const;

 private:
  MediaFile(int fd, qint64 size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  qint64 size_ = 0;
};

// True when the path names a regular file (following symbolic links).
bool isRegularFile(const QString& path);

}  // namespace vellora::host::thumbs
