#pragma once

#include "app/database/catalog_records.h"
#include "app/kit/base/json_text.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellora::backup {

// A catalog file that cannot be read; the message says why, in Portuguese.
class DeltaFormatException : public std::runtime_error {
 public:
  explicit DeltaFormatException(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// What a written catalog file holds: its entry count and its gzip length.
struct DeltaStats {
  qint64 entries = 0;
  qint64 bytes = 0;
  kit::JsonObject toJson() const;
  auto fields() const { return std::tie(entries, bytes); }
  VELLORA_VALUE(DeltaStats)
};

// One file of catalog entries (a batch delta, a change slice or a base shard), stored as
// gzip-compressed UTF-8 JSON {"v": 1, "device", "created_at", "entries"}.
struct DeltaFile {
  static constexpr qint64 kVersion = 1;
  // Far above the largest base shard; a stream that inflates beyond it is refused before it
  // can take the app's memory.
  static constexpr std::int64_t kMaxInflatedBytes = std::int64_t(256) * 1024 * 1024;

  std::optional<QString> device;
  std::optional<qint64> createdAt;  // epoch milliseconds
  // Writers put entries; a decoded file keeps the raw objects for the caller to read with
  // CatalogEntry::fromJson.
  std::vector<kit::JsonObject> entries;

  static DeltaFile of(std::vector<database::CatalogEntry> entries, std::optional<QString> device,
                      std::optional<qint64> createdAt);

  // Pure and CPU-bound: call them through encodeOnWorker / decodeOnWorker from the UI.
  QByteArray encode() const;
  // Throws DeltaFormatException.
  static DeltaFile decode(const QByteArray& bytes);

  static QCoro::Task<QByteArray> encodeOnWorker(DeltaFile file);
  static QCoro::Task<DeltaFile> decodeOnWorker(QByteArray bytes);

  // The stats of the gzip bytes this file encoded to.
  DeltaStats statsOf(const QByteArray& gzip) const {
    return {qint64(entries.size()), qint64(gzip.size())};
  }
};

}  // namespace vellora::backup
