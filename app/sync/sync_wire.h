#pragma once

// The records the sync engine exchanges with the service: one synced record (SyncChange), the
// push request and the answers of push, pull and snapshot. Answers are read member by member;
// a member that is missing or of another type fails the whole answer with
// SyncWireFormatException, which is not one of the cloud failures: the cycle reports it as an
// internal error. Plain values; any thread.

#include "app/kit/base/json_text.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vellora::sync {

inline constexpr int kSyncSchemaVersion = 1;

// An answer of a sync call that does not have the members it must have. what() names the
// member, never its value.
class SyncWireFormatException : public std::runtime_error {
 public:
  explicit SyncWireFormatException(const QString& what);
};

struct SyncChange {
  QString entity;
  QString uid;
  QString hlc;
  bool deleted = false;
  qint64 schemaVersion = kSyncSchemaVersion;
  std::optional<kit::JsonObject> payload;

  // {"entity", "uid", "hlc", "deleted", "schema_version", "payload"}; "payload" is null when
  // there is none.
  kit::JsonObject toJson() const;
  // A payload that is not an object (a list, a number) counts as none.
  static SyncChange fromJson(const kit::JsonObject& json);
  // "SyncChange(settings:theme hlc=… deleted=false v1)".
  QString toString() const;

  // Payloads compare by content (their canonical text), whatever their member order.
  friend bool operator==(const SyncChange& a, const SyncChange& b);
};

// A change read from a pull page: the record and the device that wrote it. The page's "seq"
// is checked to be an integer but not kept.
struct PulledChange {
  SyncChange change;
  QString deviceId;

  static PulledChange fromJson(const kit::JsonObject& json);
  QString toString() const;
};

struct PushRequest {
  QString batchId;
  qint64 cursor = 0;
  std::vector<SyncChange> changes;

  kit::JsonObject toJson() const;
  QString toString() const;
};

struct PushResult {
  qint64 acceptedUntilSeq = 0;
  qint64 firstSeq = 0;
  // Indexes of the refused changes: the integer "index" of the object elements only.
  std::vector<qint64> rejected;
  qint64 maxSchemaVersion = 0;
  bool replayed = false;

  // "server_time" must be there, as an integer, but is not kept.
  static PushResult fromJson(const kit::JsonObject& json);
  QString toString() const;
};

struct PullPage {
  std::vector<PulledChange> changes;
  qint64 nextCursor = 0;
  bool hasMore = false;
  qint64 maxSchemaVersion = 0;

  static PullPage fromJson(const kit::JsonObject& json);
  QString toString() const;
};

struct SnapshotPage {
  std::vector<SyncChange> state;
  std::optional<QString> nextAfter;
  bool hasMore = false;
  qint64 cursor = 0;
  qint64 maxSchemaVersion = 0;

  static SnapshotPage fromJson(const kit::JsonObject& json);
  QString toString() const;
};

}  // namespace vellora::sync
