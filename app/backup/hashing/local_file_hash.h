#pragma once

// Digests computed inside the app: of bytes in memory, and of a file range streamed in chunks
// (never loaded whole). Any thread; the file forms block on reads.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vellora::backup {

enum class LocalDigest { sha256, md5 };

// A file-system failure of local hashing: "not_found" (no file at the path) or the reason the
// read failed.
class LocalHashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lower-case hex of the digest of the bytes.
QString digestOfBytes(LocalDigest digest, const QByteArray& bytes);

// Lower-case hex of the digest of [offset, offset + length) of the file, or from offset to the
// end without a length. LocalHashError when the file is missing, cannot be read, or ends before
// the range does.
QString digestOfFileRange(LocalDigest digest, const QString& path, qint64 offset,
                          std::optional<qint64> length);

}  // namespace vellora::backup
