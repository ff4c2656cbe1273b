#pragma once

#include "app/backup/api/media_targets.h"
#include "app/database/catalog_records.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// What the cloud media cache reads from its neighbours: the catalog's media records and the
// account's objects in storage. The catalog change uploader and the storage reads provide them
// (each behind its interface, so the cache runs and is tested before they are wired in).

namespace vellora::cloud {

// The media record of a content id in the current catalog snapshot. UI thread only.
class CloudMediaRecords {
 public:
  virtual ~CloudMediaRecords() = default;
  // None when the snapshot holds no present record for it.
  virtual QCoro::Task<std::optional<database::CatalogMedia>> mediaRecord(QString contentId) = 0;
};

// A storage body longer than the size the catalog gives for that object: it is not read further.
class CloudObjectTooLarge : public std::runtime_error {
 public:
  CloudObjectTooLarge() : std::runtime_error("too_large") {}
};

// Reads of the account's stored objects, signed with its read credential. Network and storage
// failures are thrown as the transfer client raises them; none of them names a URL, a header or
// a credential. UI thread only.
class CloudObjectReader {
 public:
  virtual ~CloudObjectReader() = default;
  // The object's bytes, or none when storage has no such object. A body longer than maxBytes
  // fails with CloudObjectTooLarge.
  virtual QCoro::Task<std::optional<QByteArray>> read(backup::MediaObjectKind kind,
                                                      QString contentId, qint64 maxBytes) = 0;
  // Writes the object's body into `path` (a new file, owner-only) as it arrives, or answers
  // false when storage has no such object. A body longer than maxBytes fails with
  // CloudObjectTooLarge. On any failure `path` may hold part of the body; the caller deletes it.
  virtual QCoro::Task<bool> readInto(backup::MediaObjectKind kind, QString contentId,
                                     qint64 maxBytes, QString path) = 0;
};

// The app's storage reads until the media client that fetches the read credential is built:
// storage holds nothing it can read, so every cloud image shows its placeholder.
class UnavailableObjectReader final : public CloudObjectReader {
 public:
  QCoro::Task<std::optional<QByteArray>> read(backup::MediaObjectKind, QString, qint64) override {
    co_return std::nullopt;
  }
  QCoro::Task<bool> readInto(backup::MediaObjectKind, QString, qint64, QString) override {
    co_return false;
  }
};

}  // namespace vellora::cloud
