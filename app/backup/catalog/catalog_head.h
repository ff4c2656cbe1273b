#pragma once

// The server's summary of an account's catalog log (the head), and the answers of the
// compaction request and its commit. Immutable values; the readers take an answer member by
// member and raise SyncNetworkException "bad_response" for anything missing or mistyped.

#include "app/kit/base/json_text.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace vellora::backup {

struct CatalogBase {
  qint64 version = 0;
  QString id;
  qint64 uptoSeq = 0;  // the last sequence number the base includes

  friend bool operator==(const CatalogBase&, const CatalogBase&) = default;
};

struct CatalogDeltaRef {
  qint64 seq = 0;
  QString id;

  friend bool operator==(const CatalogDeltaRef&, const CatalogDeltaRef&) = default;
};

struct StorageUsage {
  qint64 usedBytes = 0;
  qint64 reservedBytes = 0;
  qint64 quotaBytes = 0;

  friend bool operator==(const StorageUsage&, const StorageUsage&) = default;
};

struct CatalogHead {
  qint64 generation = 0;
  CatalogBase base;
  qint64 lastSeq = 0;
  std::vector<CatalogDeltaRef> deltas;  // after "since", in log order; maybe a first page
  bool hasMore = false;
  StorageUsage usage;

  // A base exists: version above 0 and an id.
  bool hasBase() const { return base.version > 0 && !base.id.isEmpty(); }
  // There is a base and it is not the one the device last loaded.
  bool baseDiffersFrom(const QString& loadedBaseId) const {
    return hasBase() && base.id != loadedBaseId;
  }
  // The catalog was started anew (a known generation that differs), or the server lost
  // entries the device already applied.
  bool needsReset(qint64 knownGeneration, qint64 appliedSeq) const {
    return (knownGeneration != 0 && knownGeneration != generation) || lastSeq < appliedSeq;
  }

  friend bool operator==(const CatalogHead&, const CatalogHead&) = default;
};

// Where the sixteen shards of a new base go, shard 0 first.
struct CompactionTarget {
  static constexpr int kShards = 16;

  QString baseId;
  std::vector<QUrl> urls;

  // The URLs are presigned: the text form never shows them.
  QString toString() const;
  friend bool operator==(const CompactionTarget&, const CompactionTarget&) = default;
};

struct CompactionResult {
  qint64 baseVersion = 0;
  QString baseId;

  friend bool operator==(const CompactionResult&, const CompactionResult&) = default;
};

// Delta and base ids become object keys ("c/d/<id>", "c/b/<id>/"): letters, digits, "_" and
// "-", 1 to 128 of them, so that no id climbs out of the account's prefix.
bool isCatalogObjectId(QStringView id);

CatalogHead readCatalogHead(const kit::JsonObject& answer);
// Exactly sixteen absolute upload URLs.
CompactionTarget readCompactionTarget(const kit::JsonObject& answer);
// "committed" must be true.
CompactionResult readCompactionResult(const kit::JsonObject& answer);

}  // namespace vellora::backup
