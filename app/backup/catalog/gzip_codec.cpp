#include "app/backup/catalog/gzip_codec.h"

#include <zlib.h>

#include <algorithm>

namespace vellora::backup {
namespace {

// 15-bit window plus 16: the gzip container instead of zlib's.
constexpr int kGzipWindowBits = 31;
constexpr int kGzipLevel = 6;
constexpr int kGzipMemoryLevel = 8;
constexpr qsizetype kGzipPiece = 256 * 1024;

}  // namespace

GzipWriter::GzipWriter() : zs_(std::make_unique<z_stream_s>()) {
  if (deflateInit2(zs_.get(), kGzipLevel, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    zs_.reset();
    throw GzipException("deflateInit2 failed");
  }
  out_.resize(kGzipPiece);
}

GzipWriter::~GzipWriter() {
  if (zs_) deflateEnd(zs_.get());
}

// Runs deflate over all pending input, growing the output as it fills. zlib's output does not
// depend on how the input was cut, so pieces give the bytes of one whole call.
void GzipWriter::deflateInto(int flush) {
  z_stream_s& zs = *zs_;
  for (;;) {
    auto written = qsizetype(zs.total_out);
    if (written == out_.size()) out_.resize(out_.size() * 2);
    zs.next_out = reinterpret_cast<Bytef*>(out_.data() + written);
    zs.avail_out = uInt(out_.size() - written);
    const int result = deflate(&zs, flush);
    if (result == Z_STREAM_END) return;
    if (result != Z_OK && result != Z_BUF_ERROR) throw GzipException("deflate failed");
    if (flush == Z_NO_FLUSH && zs.avail_in == 0 && zs.avail_out != 0) return;
  }
}

void GzipWriter::write(const char* data, qsizetype size) {
  zs_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  zs_->avail_in = uInt(size);
  deflateInto(Z_NO_FLUSH);
}

QByteArray GzipWriter::finish() {
  zs_->next_in = nullptr;
  zs_->avail_in = 0;
  deflateInto(Z_FINISH);
  out_.truncate(qsizetype(zs_->total_out));
  return std::move(out_);
}

QByteArray gzipCompress(const QByteArray& data) {
  GzipWriter writer;
  writer.write(data.constData(), data.size());
  return writer.finish();
}

namespace {

// Inflates the whole stream into `sink` (called with each piece), failing past `maxOutput`;
// answers the inflated length.
template <typename Sink>
std::int64_t gzipInflateInto(const QByteArray& gzip, std::int64_t maxOutput, Sink&& sink) {
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindowBits) != Z_OK) throw GzipException("inflateInit2 failed");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
  zs.avail_in = uInt(gzip.size());
  QByteArray piece(kGzipPiece, Qt::Uninitialized);
  std::int64_t total = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(piece.data());
    zs.avail_out = uInt(piece.size());
    result = inflate(&zs, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const qsizetype produced = piece.size() - qsizetype(zs.avail_out);
    total += produced;
    if (total > maxOutput) {
      result = Z_MEM_ERROR;
      break;
    }
    sink(piece.constData(), produced);
    if (result == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      result = Z_BUF_ERROR;  // the input ended before the stream did
      break;
    }
  }
  inflateEnd(&zs);
  if (result != Z_STREAM_END) throw GzipException("not a complete gzip stream within the limit");
  return total;
}

}  // namespace

QByteArray gzipDecompress(const QByteArray& gzip, std::int64_t maxOutput) {
  // A first pass only measures, so a stream that would inflate past the limit (a gzip bomb)
  // is refused having held one piece; a sound one is then written into a buffer of its
  // exact size.
  const std::int64_t size = gzipInflateInto(gzip, maxOutput, [](const char*, qsizetype) {});
  QByteArray out;
  out.reserve(qsizetype(size));
  gzipInflateInto(gzip, size, [&out](const char* data, qsizetype n) { out.append(data, n); });
  return out;
}

}  // namespace vellora::backup
