#pragma once

// The upload side of the backup: fingerprints of library files, and the uploads of a batch's
// prepared items to object storage (single PUTs up to 32 MiB, multipart above), with the queue
// record bookkeeping that lets an interrupted upload resume. This host class holds what those
// operations need; the cycle, planning and batch run complete it. Collaborators are borrowed and
// must outlive the engine. UI thread only.

#include "app/backup/api/media_api.h"
#include "app/backup/engine/backup_library_source.h"
#include "app/backup/engine/prepared_item.h"
#include "app/backup/hashing/content_hasher.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/core/clock.h"
#include "app/database/catalog_store.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vellora::backup {

// Presigned single targets by (content id, object).
using SingleTargets = std::map<std::pair<QString, MediaObjectKind>, MediaPut>;

// A file (whole) or bytes in memory: the body of one object PUT.
using UploadPayload = std::variant<QString, QByteArray>;

// What the item workers of one batch share.
struct BatchUploadRun {
  std::optional<OpenBatch> batch;
  QString batchId;
  SingleTargets singles;
  UploadedParts completionParts;
  QStringList failedContents;
  std::exception_ptr error;  // the first failure an item raised; ends the run
};

class BackupEngine {
 public:
  // A single PUT carries at most this many bytes; larger originals go in parts.
  static constexpr qint64 kSinglePutMax = 33'554'432;
  static constexpr int kPrefingerprintLimit = 50;
  static constexpr int kPartUrlChunk = 100;

  BackupEngine(database::CatalogStore& store, MediaApi& api, ContentHasher& hasher,
               ObjectTransferClient& transfer, BackupLibrarySource& library,
               const core::Clock& clock);
  BackupEngine(const BackupEngine&) = delete;
  BackupEngine& operator=(const BackupEngine&) = delete;

  bool stopRequested() const { return stopRequested_; }
  void setStopRequested(bool stop) { stopRequested_ = stop; }

  // Fingerprints (content ids of library files).
  QCoro::Task<database::MediaFingerprint> ensureFingerprint(QString assetId, LocalSource source);
  QCoro::Task<std::optional<LocalSource>> readLocalSource(library::MediaEntry item);
  QCoro::Task<bool> isItemReachable(library::MediaEntry item);
  // Up to 50 new or kept fingerprints of the ids, in order; answers how many were obtained.
  QCoro::Task<int> prefingerprintItems(QStringList assetIds);

  // Uploads.
  static QCoro::Task<> runWithConcurrency(qsizetype count, int limit,
                                          std::function<QCoro::Task<>(qsizetype)> action);
  QCoro::Task<SingleTargets> requestSingleUploadTargets(std::vector<PreparedItem*> items,
                                                        std::optional<OpenBatch> batch,
                                                        QString batchId);
  // Runs one item's uploads; failures land in `run`, never in the caller.
  QCoro::Task<> uploadWorker(PreparedItem& item, BatchUploadRun& run);
  QCoro::Task<bool> uploadItemObjects(PreparedItem& item, std::optional<BatchItemTargets> targets,
                                      QString batchId, UploadedParts& completionParts,
                                      const SingleTargets& singles);
  // The full ordered part list, or none when the upload stopped or a part failed.
  QCoro::Task<std::optional<std::vector<UploadedPart>>> uploadOriginalParts(PreparedItem& item,
                                                                            QString file,
                                                                            MediaMultipart plan,
                                                                            QString batchId);
  QCoro::Task<bool> putWithFreshTarget(MediaPut target, UploadPayload payload, QString contentId,
                                       MediaObjectKind kind, ObjectDescriptor descriptor,
                                       QString batchId);
  QCoro::Task<bool> judgeOutcome(PutResult result, QString contentId);
  QCoro::Task<BackupQueueItem> markObjectUploaded(BackupQueueItem record, MediaObjectKind kind,
                                                  qint64 size);

 private:
  qint64 nowMs() const { return clock_.now().toMSecsSinceEpoch(); }
  QCoro::Task<std::optional<MediaPut>> askOneTarget(QString batchId, UrlRequest request);
  QCoro::Task<PutResult> putPayload(const MediaPut& target, const UploadPayload& payload);
  QCoro::Task<bool> uploadSingleObject(PreparedItem& item, MediaObjectKind kind,
                                       std::optional<MediaPut> target, UploadPayload payload,
                                       ObjectDescriptor descriptor, QString batchId);

  database::CatalogStore& store_;
  MediaApi& api_;
  ContentHasher& hasher_;
  ObjectTransferClient& transfer_;
  BackupLibrarySource& library_;
  const core::Clock& clock_;
  bool stopRequested_ = false;
};

}  // namespace vellora::backup
