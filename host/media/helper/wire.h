#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>
#include <vector>

// The values that travel between the host and a media helper process, as bytes. A value is one
// of the channel's plain values: null, bool, 64-bit integer, double, text, bytes, list, or map
// with text keys. Byte buffers of at least kSharedBytesThreshold do not travel in the message:
// they go into a shared-memory file of their own, sent beside the message, and the message
// only names that file by its place among the files sent with it.
//
// Decoding never trusts the bytes: lengths and counts are checked against what is left of the
// message, nesting is bounded, and anything malformed gives nullopt, never a crash.
namespace vellora::host::media::wire {

// Byte buffers from this size on travel in shared memory instead of the message.
inline constexpr qsizetype kSharedBytesThreshold = 64 * 1024;

// The largest message body either side accepts; everything bigger travels in shared memory.
inline constexpr quint32 kMaxMessageBytes = 32 * 1024 * 1024;

// The largest byte buffer a shared-memory file may carry (a 250-megapixel picture at four
// bytes a pixel, with room to spare).
inline constexpr quint64 kMaxSharedBytes = quint64{1536} * 1024 * 1024;

// Files one message may carry.
inline constexpr int kMaxSharedFiles = 16;

// Owns file descriptors; closes the ones still held when it goes.
class Descriptors {
 public:
  Descriptors() = default;
  Descriptors(Descriptors&& other) noexcept : fds_(std::move(other.fds_)) { other.fds_.clear(); }
  Descriptors& operator=(Descriptors&& other) noexcept;
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
  ~Descriptors();

  void add(int fd) { fds_.push_back(fd); }
  const std::vector<int>& fds() const { return fds_; }
  int size() const { return static_cast<int>(fds_.size()); }

 private:
  std::vector<int> fds_;
};

// The message body of `value` and the shared-memory files it refers to. Nullopt when a value
// of another kind is met, or shared memory cannot be made.
struct Encoded {
  QByteArray body;
  Descriptors files;
};
std::optional<Encoded> encode(const QVariant& value, bool shareLargeBytes);

// The value of a message body; byte buffers named by the message are read from `files`, which
// must be shared-memory files. Nullopt for any malformed message.
std::optional<QVariant> decode(const QByteArray& body, const Descriptors& files);

}  // namespace vellora::host::media::wire
