/*
 * Turns a QVariant tree into a flat string of tagged bytes and back. encode walks the value depth
 * first, appending to one body and moving large buffers into memory files held by a Descriptors.
 * decode runs a Reader over that body, its single offset moving only forward, and copies shared
 * buffers out of the files. The body names a file by its index, so body and files must stay
 * together, with the files in the order they were added.
 */
#include "host/media/helper/wire.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellora::host::media::wire {
namespace {

// These numbers are the format itself: encodeValue writes them and Reader::value switches on them,
// so both processes must be built with the same ones.
enum Tag : quint8 {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kInteger = 3,
  kDouble = 4,
  kText = 5,
  kBytes = 6,
  kList = 7,
  kMap = 8,
  kSharedBytes = 9,
};

// Deep enough for every reply (a list of maps of plain values); a deeper message is refused
// rather than recursed into.
constexpr int kMaxDepth = 8;

void putU8(QByteArray& out, quint8 v) {
  out.append(static_cast<char>(v));
}

// The call sites name T explicitly because it fixes the width on the wire, which must match the
// le() call that reads it.
template <typename T>
void putLE(QByteArray& out, T v) {
  const T le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// The length counts UTF-8 bytes, not QString units: "é" is one unit but goes out as length 2 and
// two bytes.
void putText(QByteArray& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  putLE<quint32>(out, static_cast<quint32>(utf8.size()));
  out.append(utf8);
}

// One write may take only part of the data, so the loop advances by what was taken. A return of 0
// counts as failure, or the loop could spin forever.
bool writeAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

// A shared-memory file holding `bytes`, or -1.
int sharedCopy(const QByteArray& bytes) {
  const int fd = ::memfd_create("vellora-media", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (!writeAll(fd, bytes.constData(), bytes.size())) {
    ::close(fd);
    return -1;
  }
  // The caller now owns the descriptor. Its file offset stands at the end of the data, which is
  // why the reader uses pread with explicit offsets.
  return fd;
}

// On false, `out` and `files` may be partly filled; encode drops both, which also closes the files
// made so far.
bool encodeValue(QByteArray& out, Descriptors& files, const QVariant& value, bool share,
                 int depth) {
  // The outermost value has depth 0, so a plain value inside eight nested lists (depth 8) still
  // passes. Reader::value has the same bound.
  if (depth > kMaxDepth) return false;
  if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
    putU8(out, kNull);
    return true;
  }
  switch (value.typeId()) {
    case QMetaType::Bool:
      putU8(out, value.toBool() ? kTrue : kFalse);
      return true;
    // Narrower integers are widened and come back as LongLong, the one integer type that the
    // checks in serve.cpp accept.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
      putU8(out, kInteger);
      putLE<qint64>(out, value.toLongLong());
      return true;
    case QMetaType::Double: {
      putU8(out, kDouble);
      const double d = value.toDouble();
      quint64 bits;
      std::memcpy(&bits, &d, sizeof bits);
      putLE<quint64>(out, bits);
      return true;
    }
    case QMetaType::QString:
      putU8(out, kText);
      putText(out, value.toString());
      return true;
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      // With sharing on, 65536 bytes go to a file and 65535 stay inline. Once 16 files are held,
      // further large buffers also go inline and count against the body limit.
      if (share && bytes.size() >= kSharedBytesThreshold && files.size() < kMaxSharedFiles) {
        const int fd = sharedCopy(bytes);
        if (fd < 0) return false;
        // Added before the index is written, so size() - 1 is this file's place: 0 for the first.
        files.add(fd);
        putU8(out, kSharedBytes);
        putLE<quint32>(out, static_cast<quint32>(files.size() - 1));
        putLE<quint64>(out, static_cast<quint64>(bytes.size()));
        return true;
      }
      putU8(out, kBytes);
      putLE<quint32>(out, static_cast<quint32>(bytes.size()));
      out.append(bytes);
      return true;
    }
    case QMetaType::QVariantList: {
      const QVariantList list = value.toList();
      putU8(out, kList);
      putLE<quint32>(out, static_cast<quint32>(list.size()));
      for (const QVariant& entry : list) {
        if (!encodeValue(out, files, entry, share, depth + 1)) return false;
      }
      return true;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      putU8(out, kMap);
      putLE<quint32>(out, static_cast<quint32>(map.size()));
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Keys carry no tag, since they are text by definition; the reader calls text() directly
        // for them.
        putText(out, it.key());
        if (!encodeValue(out, files, it.value(), share, depth + 1)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Reads a message from the front; every read checks what is left first.
class Reader {
 public:
  Reader(const QByteArray& body, const Descriptors& files) : body_(body), files_(files) {}

  // Nullopt means malformed, while a transmitted null is an optional holding an invalid QVariant;
  // callers must test the optional.
  std::optional<QVariant> value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const auto tag = u8();
    if (!tag) return std::nullopt;
    switch (*tag) {
      case kNull:
        return QVariant();
      case kFalse:
        return QVariant(false);
      case kTrue:
        return QVariant(true);
      case kInteger: {
        const auto v = le<quint64>();
        if (!v) return std::nullopt;
        return QVariant(static_cast<qint64>(*v));
      }
      case kDouble: {
        const auto v = le<quint64>();
        if (!v) return std::nullopt;
        double d;
        std::memcpy(&d, &*v, sizeof d);
        return QVariant(d);
      }
      case kText: {
        const auto t = text();
        if (!t) return std::nullopt;
        return QVariant(*t);
      }
      case kBytes: {
        const auto size = le<quint32>();
        if (!size || *size > left()) return std::nullopt;
        QByteArray bytes = body_.mid(at_, *size);
        at_ += *size;
        return QVariant(bytes);
      }
      case kSharedBytes:
        return shared();
      case kList: {
        const auto count = le<quint32>();
        // Every entry takes at least one byte, so a count beyond what is left is a lie.
        if (!count || *count > left()) return std::nullopt;
        QVariantList list;
        // Reserving is bounded by the body's length, because the count was checked first.
        list.reserve(*count);
        for (quint32 i = 0; i < *count; ++i) {
          auto entry = value(depth + 1);
          if (!entry) return std::nullopt;
          list.append(std::move(*entry));
        }
        return QVariant(list);
      }
      case kMap: {
        const auto count = le<quint32>();
        if (!count || *count > left()) return std::nullopt;
        QVariantMap map;
        for (quint32 i = 0; i < *count; ++i) {
          auto key = text();
          if (!key) return std::nullopt;
          auto entry = value(depth + 1);
          if (!entry) return std::nullopt;
          // A repeated key replaces the earlier entry, so the map can end up smaller than its
          // count.
          map.insert(*key, std::move(*entry));
        }
        return QVariant(map);
      }
      default:
        return std::nullopt;
    }
  }

  bool atEnd() const { return at_ == body_.size(); }

 private:
  qsizetype left() const { return body_.size() - at_; }

  std::optional<quint8> u8() {
    if (left() < 1) return std::nullopt;
    return static_cast<quint8>(body_[at_++]);
  }

  template <typename T>
  std::optional<T> le() {
    if (left() < static_cast<qsizetype>(sizeof(T))) return std::nullopt;
    T v;
    // Copied rather than cast, since at_ can fall on any alignment.
    std::memcpy(&v, body_.constData() + at_, sizeof v);
    at_ += sizeof v;
    return qFromLittleEndian(v);
  }

  std::optional<QString> text() {
    const auto size = le<quint32>();
    if (!size || *size > left()) return std::nullopt;
    QString t = QString::fromUtf8(body_.constData() + at_, *size);
    at_ += *size;
    return t;
  }

  // Bytes from a shared-memory file, read with pread so that a file shorter than promised
  // gives a short read here rather than a fault on a mapping.
  std::optional<QVariant> shared() {
    const auto index = le<quint32>();
    const auto size = le<quint64>();
    if (!index || !size || *index >= static_cast<quint32>(files_.size()) ||
        *size > kMaxSharedBytes) {
      return std::nullopt;
    }
    const int fd = files_.fds()[*index];
    // A regular file on disk would pass S_ISREG, but F_GET_SEALS fails where sealing is
    // unsupported. A file longer than promised is accepted and only its first `size` bytes are
    // read.
    struct stat st {};
    // Only memory files: a FIFO or a file on a slow mount could block the reader.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_GET_SEALS) < 0 ||
        static_cast<quint64>(st.st_size) < *size) {
      return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(*size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done),
                                static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file shrank after fstat; returning here also keeps unfilled bytes of the
      // buffer from getting out.
      if (n <= 0) return std::nullopt;
      done += n;
    }
    return QVariant(bytes);
  }

  const QByteArray& body_;
  const Descriptors& files_;
  qsizetype at_ = 0;
};

}  // namespace

Descriptors& Descriptors::operator=(Descriptors&& other) noexcept {
  if (this != &other) {
    // The files held so far are closed before the list is replaced; without the self check, this
    // would close the very ones being kept.
    for (int fd : fds_) ::close(fd);
    fds_ = std::move(other.fds_);
    other.fds_.clear();
  }
  return *this;
}

Descriptors::~Descriptors() {
  for (int fd : fds_) ::close(fd);
}

std::optional<Encoded> encode(const QVariant& value, bool shareLargeBytes) {
  Encoded encoded;
  if (!encodeValue(encoded.body, encoded.files, value, shareLargeBytes, 0)) return std::nullopt;
  // Checked once the body is complete. A shared buffer adds just 13 bytes to it: tag, 4-byte index
  // and 8-byte size.
  if (encoded.body.size() > static_cast<qsizetype>(kMaxMessageBytes)) return std::nullopt;
  return encoded;
}

std::optional<QVariant> decode(const QByteArray& body, const Descriptors& files) {
  Reader reader(body, files);
  auto value = reader.value(0);
  // Leftover bytes make the message malformed: a single 0 byte decodes to null, two of them are
  // refused.
  if (!value || !reader.atEnd()) return std::nullopt;
  return value;
}

}  // namespace vellora::host::media::wire
