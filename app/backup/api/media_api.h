#pragma once

// The client of the cloud's media routes under "/v1/media/vellora": upload batches and their
// URLs, change batches, the cloud trash, the catalog head and compaction, the read credential
// of object storage and the deletion of the whole backup. Every route checks its arguments
// before anything is sent (MediaArgumentError), runs through run(), and reads its answer member
// by member (SyncNetworkException "bad_response" for anything missing or mistyped). run() pins
// the signed-in account: an answer or failure that arrives under another account (or none) is
// MediaCanceledException; an error answer becomes its typed MediaApiError. Nothing here logs a
// URL, an upload id, a token or a query. UI thread only.

#include "app/backup/api/media_api_errors.h"
#include "app/backup/api/media_requests.h"
#include "app/backup/catalog/catalog_head.h"
#include "app/backup/transfer/media_read_credential.h"
#include "app/cloud/api/sync_http_client.h"
#include "app/core/clock.h"
#include "app/core/ui_thread.h"
#include "app/sync/hybrid_logical_clock.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellora::backup {

// A request of the media client: given the access token, sends and answers the decoded body.
using MediaSend = std::function<QCoro::Task<kit::JsonObject>(QString accessToken)>;

// What the media client needs of the signed-in session: the account it runs under, authorized
// calls (one refresh on an expired token; a rejected session is cleared before
// SyncSessionLostException arrives) and this installation's device id.
class MediaSessionAccess {
 public:
  virtual ~MediaSessionAccess() = default;
  virtual std::optional<QString> currentAccountId() const = 0;
  virtual QCoro::Task<kit::JsonObject> runAuthorized(MediaSend request) = 0;
  virtual QCoro::Task<QString> deviceId() = 0;
};

class MediaApi : public ReadCredentialFetcher {
 public:
  static constexpr int kMaxBatchItems = 50;
  static constexpr int kMaxUrlsPerCall = 100;
  static constexpr int kMaxTrashIds = 500;
  static constexpr int kMaxPurgeIds = 200;
  static constexpr int kMaxMultipartParts = 10'000;

  // `clock` is the sync engine's, shared; `wall` dates delta files and budget answers.
  MediaApi(cloud::SyncHttpClient& http, MediaSessionAccess& session,
           sync::HybridLogicalClock& clock, const core::Clock& wall,
           const DeltaFileEncoder& deltaEncoder);

  static QString appKey() { return QStringLiteral("vellora"); }
  int requestsInFlight() const { return *inFlight_; }

  QCoro::Task<OpenBatch> openBatch(std::vector<ContentDescriptor> items);
  QCoro::Task<UrlSet> batchUrls(QString batchId, std::vector<UrlRequest> requests);
  QCoro::Task<CompleteResult> completeBatch(QString batchId, DeltaStats deltaStats,
                                            QStringList failed = {}, UploadedParts parts = {});
  QCoro::Task<bool> abortBatch(QString batchId);
  QCoro::Task<ChangeBatch> openChanges();
  QCoro::Task<TrashResult> trash(QStringList contentIds, qint64 bytes);
  QCoro::Task<PurgeResult> purge(QStringList contentIds);
  QCoro::Task<RestoreResult> restore(QStringList contentIds);
  QCoro::Task<CatalogHead> head(qint64 since);
  // `entryCount`: the number of entries the new base will hold.
  QCoro::Task<CompactionTarget> compact(qint64 entryCount, qint64 baseVersion, qint64 uptoSeq);
  QCoro::Task<CompactionResult> commitCompaction(QString baseId, qint64 entryCount,
                                                 qint64 baseVersion, qint64 uptoSeq);
  QCoro::Task<MediaReadCredential> fetchReadCredential() override;
  QCoro::Task<QString> deleteAllBackups(QString confirm);

  // The wrapper of every route (see the file comment). `parse` reads the answer.
  template <typename T>
  QCoro::Task<T> run(QString operation, MediaSend send,
                     std::function<T(const kit::JsonObject&)> parse);

  // A gzip delta file of these entries, by this device, dated now.
  QCoro::Task<EncodedDelta> buildDeltaFile(kit::JsonArray entries);
  QCoro::Task<QString> currentDeviceId() { return session_.deviceId(); }
  QString nextHlc() { return clock_.nowText(); }
  void observeHlcs(const QStringList& stamps);

 private:
  MediaSend request(QByteArray method, const QString& path, std::optional<kit::JsonObject> body,
                    cloud::QueryMap query = {}) const;
  std::exception_ptr translate(const std::exception_ptr& failure,
                               const std::optional<QString>& pinned) const;

  cloud::SyncHttpClient& http_;
  MediaSessionAccess& session_;
  sync::HybridLogicalClock& clock_;
  const core::Clock& wall_;
  const DeltaFileEncoder& deltaEncoder_;
  // Shared with running requests so the count is restored even by one that outlives us.
  std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

// Answer readers of the routes, exposed for the catalog and upload code that reads the same
// shapes. Each raises SyncNetworkException "bad_response".
ChangeBatch readChangeBatch(const kit::JsonObject& answer);
OpenBatch readOpenBatch(const kit::JsonObject& answer, const std::vector<ContentDescriptor>& items);
UrlSet readUrlSet(const kit::JsonObject& answer, const std::vector<UrlRequest>& requests);
CompleteResult readCompleteResult(const kit::JsonObject& answer);
MediaReadCredential readReadCredential(const kit::JsonObject& answer);
// "endpoint" of a credential answer: text that parses as an absolute URL.
QUrl parseCredentialEndpoint(const kit::JsonObject& answer);
// A multipart plan the service made for an object of `totalSize` bytes; a plan whose parts do
// not cover the object exactly (or a part length of 0) is "bad_response".
MediaMultipart readMultipartPlan(const kit::JsonObject& plan, qint64 totalSize);

template <typename T>
QCoro::Task<T> MediaApi::run(QString operation, MediaSend send,
                             std::function<T(const kit::JsonObject&)> parse) {
  // The in-flight count and the account check need no lock only on the UI thread.
  core::assertUiThread("MediaApi::run");
  const std::optional<QString> pinned = session_.currentAccountId();
  const std::shared_ptr<int> inFlight = inFlight_;
  ++*inFlight;
  std::exception_ptr failure;
  bool programmingError = false;
  std::optional<T> result;
  try {
    auto call = session_.runAuthorized(std::move(send));
    const kit::JsonObject answer = co_await call;
    result.emplace(parse(answer));
  } catch (const std::logic_error&) {
    programmingError = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  --*inFlight;
  if (programmingError) std::rethrow_exception(failure);
  if (!failure && session_.currentAccountId() != pinned) {
    failure = sync::MediaCanceledException::instance();
  }
  if (failure) std::rethrow_exception(translate(failure, pinned));
  Q_UNUSED(operation);
  co_return std::move(*result);
}

}  // namespace vellora::backup
