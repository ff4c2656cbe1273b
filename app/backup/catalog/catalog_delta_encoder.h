#pragma once

// The delta files the media client writes for change slices: the catalog's own file format.

#include "app/backup/api/media_requests.h"
#include "app/backup/catalog/delta_file.h"

#include <variant>

namespace vellora::backup {

class CatalogDeltaEncoder final : public DeltaFileEncoder {
 public:
  EncodedDelta encode(const QString& device, qint64 createdAtMs,
                      const kit::JsonArray& entries) const override {
    DeltaFile file;
    file.device = device;
    file.createdAt = createdAtMs;
    file.entries.reserve(entries.size());
    for (const kit::JsonValue& entry : entries) {
      if (const auto* object = std::get_if<kit::JsonObject>(&entry.data())) {
        file.entries.push_back(*object);
      }
    }
    QByteArray gzip = file.encode();
    const DeltaStats stats = file.statsOf(gzip);
    return {std::move(gzip), stats};
  }
};

}  // namespace vellora::backup
