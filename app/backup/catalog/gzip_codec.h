#pragma once

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace vellora::backup {

// Bytes that are not a complete gzip stream, or that inflate beyond the given limit.
class GzipException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A gzip container (level 6, 15-bit window, memory level 8, default strategy). Pure; run it
// on a worker for anything large.
QByteArray gzipCompress(const QByteArray& data);
// Inflates a gzip stream piece by piece, failing as soon as the output passes `maxOutput`.
QByteArray gzipDecompress(const QByteArray& gzip, std::int64_t maxOutput);

}  // namespace vellora::backup
