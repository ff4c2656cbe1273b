#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace fakecloud {

class CloudServer;
struct Account;

// Originals above this go up in parts; every other object is one PUT.
inline constexpr qint64 kMediaSinglePutMax = 33'554'432;
inline constexpr qint64 kMediaPartSize = 33'554'432;
// What the object store takes: one PUT up to 5 GiB, a multipart object up to 5 TiB.
inline constexpr qint64 kMediaObjectMax = 5LL * 1024 * 1024 * 1024;
inline constexpr qint64 kMediaMultipartMax = 5LL * 1024 * 1024 * 1024 * 1024;
inline constexpr int kMediaUrlSeconds = 3600;
inline constexpr qint64 kUploadBatchLifetimeMs = 24LL * 3600 * 1000;
inline constexpr qint64 kChangeBatchLifetimeMs = 3600LL * 1000;

// One object of a batch item as the client declared it.
struct MediaObjectSpec {
  qint64 size = 0;
  QString mime;
  QString sha256;  // empty when not declared
};

struct MediaBatchItem {
  QString contentId;
  std::map<QString, MediaObjectSpec> objects;  // by object code: "o", "p", "t", "s"
  QString uploadId;                            // set when the original goes up in parts
  qint64 partSize = 0;
  int partCount = 0;

  qint64 bytes() const;
};

// Upload batches carry objects; change batches (changes, trash, purge, restore) only a delta.
enum class MediaBatchKind { Upload, Changes };

struct MediaBatch {
  QString id;
  MediaBatchKind kind = MediaBatchKind::Upload;
  QString deltaId;
  qint64 expiresAtMs = 0;
  QList<MediaBatchItem> items;
  bool completing = false;  // a completion is checking the objects
  bool closed = false;      // completed or aborted

  const MediaBatchItem* item(const QString& contentId) const;
};

// A content the account holds in the cloud.
struct MediaContent {
  qint64 bytes = 0;
  QStringList codes;
  bool trashed = false;
};

struct CatalogDeltaRecord {
  qint64 seq = 0;
  QString id;
  qint64 entries = 0;
  qint64 bytes = 0;
};

struct CatalogBaseRecord {
  qint64 version = 0;
  QString id;
  qint64 uptoSeq = 0;
  qint64 entries = 0;
};

// A compaction whose shards are on their way, waiting for its commit.
struct PendingCatalogBase {
  qint64 expectVersion = 0;
  qint64 uptoSeq = 0;
  qint64 entries = 0;
};

// The media family's state of one account: batches, stored contents, the catalog log and base.
struct MediaState {
  qint64 generation = 1;
  std::map<QString, MediaBatch> batches;
  std::map<QString, MediaContent> contents;
  QList<CatalogDeltaRecord> deltas;
  qint64 lastSeq = 0;
  CatalogBaseRecord base;
  std::map<QString, PendingCatalogBase> pendingBases;
  // The part size of the multipart uploads this account's batches open (control route
  // "media_part_size"), so a test can have many parts without gigabytes.
  qint64 partSize = kMediaPartSize;

  // The open batch of that id, or none; expired batches are forgotten on the way.
  MediaBatch* openBatch(const QString& id, qint64 nowMs);
  qint64 reservedBytes(qint64 nowMs) const;
  qint64 usedBytes() const;
  qint64 trashedBytes() const;
  qint64 catalogBytes() const;
  // Appends a completed delta to the log; its sequence number.
  qint64 appendDelta(const QString& id, qint64 entries, qint64 bytes);
  // The cloud backup begins again: a new generation with nothing in it.
  void startOver();
};

MediaState& mediaStateOf(Account& account);

// An integer member (a JSON number without a fraction), or none.
std::optional<qint64> mediaIntMember(const QJsonObject& object, const QString& name);
// A list of 1 to max content ids, duplicates dropped, or none when the list breaks a rule.
std::optional<QStringList> mediaContentIds(const QJsonObject& body, qsizetype max);

bool isMediaContentId(const QString& text);
bool isMediaBatchId(const QString& text);
bool isMediaObjectCode(const QString& text);

// Object keys: every key of an account lies under its prefix, which begins with the account id.
QString mediaPrefix(const QString& accountId);
QString mediaObjectKey(const QString& accountId, const QString& code, const QString& contentId);
QString catalogSliceKey(const QString& accountId, const QString& deltaId);
QString catalogShardKey(const QString& accountId, const QString& baseId, int shard);

// A presigned PUT URL of the account's storage key, as text.
QString mediaPutUrl(CloudServer& server, const QString& key, qint64 nowMs,
                    const QList<QPair<QString, QString>>& extraQuery = {});

QJsonObject mediaUsageJson(const MediaState& media, const Account& account, qint64 nowMs);

// Opens a change batch (changes, trash, purge, restore) and answers its members.
QJsonObject openChangeBatch(CloudServer& server, Account& account, MediaState& media);

}  // namespace fakecloud
