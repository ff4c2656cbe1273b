#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace fakecloud {

struct Account;

// One record as the service keeps it: the pushed change, the device that pushed it and the
// sequence number it got.
struct SyncRecord {
  qint64 seq = 0;
  QString deviceId;
  QString entity;
  QString uid;
  QString hlc;
  bool deleted = false;
  qint64 schemaVersion = 1;
  QJsonValue payload;  // an object, or null for a tombstone

  QJsonObject changeJson() const;  // the wire record, as snapshot pages carry it
  QJsonObject pulledJson() const;  // plus "seq" and "device_id", as pull pages carry it
};

// A push the service answered, kept by batch id so that a repeat gets the same answer.
struct SyncBatch {
  QByteArray changesText;  // the changes as pushed, compact JSON with sorted keys
  qint64 firstSeq = 0;
  qint64 acceptedUntilSeq = 0;
  QJsonArray rejected;
};

// Why a push was refused as a whole; index names the change at fault when there is one.
struct SyncRefusal {
  int status = 400;
  QString message;
  QJsonObject details;
};

// The records of one app key ("vellora", "tessaran") of one account: the sequence-numbered
// history that pulls page through (kept above the floor), the latest record of each
// (entity, uid) that snapshots page through, and the batches already answered.
struct SyncLog {
  qint64 lastSeq = 0;
  qint64 floor = 0;  // pulls from a cursor below it get 410: the history there is gone
  qint64 maxSchemaVersion = 1;
  QList<SyncRecord> history;
  std::map<QString, SyncRecord> current;  // by snapshotKey, in the order snapshots page
  QHash<QString, SyncBatch> batches;

  static QString snapshotKey(const QString& entity, const QString& uid) {
    return entity + QLatin1Char(':') + uid;
  }

  // Checks and stores a push of deviceId at server time nowMs. The answer without
  // "server_time", or why the push was refused.
  struct PushOutcome {
    std::optional<SyncRefusal> refusal;
    QJsonObject answer;
    qint64 accepted = 0;  // records that got a sequence number by this push
  };
  PushOutcome push(const QJsonObject& body, const QString& deviceId, qint64 nowMs);

  // Drops the history up to seq (clamped to what exists).
  void raiseFloor(qint64 seq);
};

// The log of app in account, made on first use.
SyncLog& syncLogOf(Account& account, const QString& app);

// A JSON number that is a whole number a double holds exactly, or none.
std::optional<qint64> jsonInteger(const QJsonValue& value);

}  // namespace fakecloud
