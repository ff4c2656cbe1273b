#pragma once

#include <QString>

#include <cstddef>
#include <functional>

namespace vellora::host::backup {

// The two digests the hashing channel offers.
enum class Digest { sha256, md5 };

// A failure the hashing channel answers with its own code: "not_found" (no regular file at
// the path, or it cannot be opened for reading) or "io" (the file ended before the range was
// read). Every other failure is thrown as std::system_error or std::runtime_error.
struct HashError {
  QString code;
};

// Largest piece of a file held in memory at once.
inline constexpr qint64 kHashChunkBytes = 4 * 1024 * 1024;

// Reads the bytes [offset, offset + length) of the file at `path` front to back, in chunks of
// at most kHashChunkBytes, and hands each chunk to `update`. A negative length means "to the
// end of the file as it is when the file is opened"; bytes appended later are not read. The
// offset must be zero or more. Any thread; blocks on file reads.
void feedFile(const QString& path, qint64 offset, qint64 length,
              const std::function<void(const unsigned char* data, std::size_t size)>& update);

// The digest of that byte range as lower-case hexadecimal text (64 characters for SHA-256,
// 32 for MD5). Throws like feedFile.
QString hashFile(Digest digest, const QString& path, qint64 offset, qint64 length);

}  // namespace vellora::host::backup
