#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <stdexcept>

struct z_stream_s;

namespace vellora::backup {

// Bytes that are not a complete gzip stream, or that inflate beyond the given limit.
class GzipException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deflates a text handed over piece by piece into one gzip container (the parameters below):
// the same bytes as gzipCompress of the whole, without the whole in memory at once. Not
// copyable; one thread at a time.
class GzipWriter {
 public:
  GzipWriter();  // throws GzipException
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  void write(const char* data, qsizetype size);
  // Ends the stream and hands over its bytes; nothing may be written afterwards.
  QByteArray finish();

 private:
  void deflateInto(int flush);

  std::unique_ptr<z_stream_s> zs_;
  QByteArray out_;
};

// A gzip container (level 6, 15-bit window, memory level 8, default strategy). Pure; run it
// on a worker for anything large.
QByteArray gzipCompress(const QByteArray& data);
// Inflates a gzip stream piece by piece, failing as soon as the output passes `maxOutput`.
QByteArray gzipDecompress(const QByteArray& gzip, std::int64_t maxOutput);

}  // namespace vellora::backup
