#pragma once

#include "app/backup/api/media_targets.h"
#include "app/cloud/media/cloud_cache_files.h"
#include "app/cloud/media/cloud_cache_reads.h"
#include "app/cloud/media/cloud_media_sources.h"
#include "app/core/async_gate.h"
#include "app/core/clock.h"
#include "app/library/images/cloud_media_cache.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::cloud {

// Where the cache lies and how much it may hold.
struct CloudMediaCacheConfig {
  static constexpr qint64 kThumbnailBudget = 524'288'000;  // the "t" folder
  static constexpr qint64 kScreenBudget = 1'073'741'824;   // every other folder ("s")

  qint64 thumbnailBudget = kThumbnailBudget;
  qint64 screenBudget = kScreenBudget;
  // The user's cache folder; "/cloud" goes under it. Asked once, on first use; empty when the
  // platform gives none (nothing is then written).
  std::function<QString()> cacheLocation;
};

// The images of cloud-only items, fetched from object storage on demand and kept on disk under
// the user's cache folder in "cloud/t" (thumbnails) and "cloud/s" (display images: the screen
// object, or the original of a picture that has none), each under its budget, least recently
// used files trimmed first. One fetch per image at a time, shared by everyone who asks; writes
// one after another; a clear makes every store begun before it write nothing.
//
// One for the life of the app. The records, the reader and the clock must outlive it. File work
// runs on `workers`; the UI thread only awaits it. UI thread only.
class CloudMediaCache final : public images::CloudMediaCache {
 public:
  static inline const QString kWriteFailed = QStringLiteral("falha ao gravar no cache: ");
  static inline const QString kClearFailed = QStringLiteral("falha ao limpar o cache: ");
  // The bound of a body whose size the catalog does not give.
  static constexpr qint64 kUnrecordedObjectLimit = 64 * 1024 * 1024;

  CloudMediaCache(CloudMediaRecords& records, CloudObjectReader& reader, const core::Clock& clock,
                  QThreadPool& workers, CloudMediaCacheConfig config = {});
  ~CloudMediaCache() override;
  CloudMediaCache(const CloudMediaCache&) = delete;
  CloudMediaCache& operator=(const CloudMediaCache&) = delete;

  // The bytes to show the item large: the screen object, else the original of a picture, the
  // thumbnail of a video; none when the catalog holds no record of it or storage no object.
  QCoro::Task<std::optional<QByteArray>> displayImage(QString contentId) override;
  QCoro::Task<std::optional<QByteArray>> thumbnail(QString contentId) override;
  // None at once unless `contentId` is a content id: that check is what keeps ids out of paths.
  QCoro::Task<std::optional<QByteArray>> load(backup::MediaObjectKind cacheKind, QString contentId,
                                              backup::MediaObjectKind objectKind, qint64 maxBytes);

  // The bytes counted in "t" and "s", after their scans.
  QCoro::Task<qint64> totalBytes();
  // The bytes counted in the folder of `kind`, after its scan (made once until a clear).
  QCoro::Task<qint64> diskUsage(backup::MediaObjectKind kind);
  // Forgets everything and deletes the folder; a failure is logged, never thrown. Loads that
  // run go on and write nothing.
  QCoro::Task<> clear();

  // Waits until the writes queued so far have run (for tests and an orderly shutdown).
  QCoro::Task<> writesDone();

  // The cache folder (worked out on first use).
  QString cacheDir();
  qint64 generation() const { return generation_; }

 private:
  struct Store;
  QCoro::Task<std::optional<QByteArray>> fetch(backup::MediaObjectKind cacheKind, QString contentId,
                                               backup::MediaObjectKind objectKind, qint64 maxBytes);
  QCoro::Task<std::optional<QByteArray>> fetchStreamed(QString code, QString file,
                                                       QString contentId, qint64 maxBytes,
                                                       qint64 generation, CloudAccessStamp stamp);
  QCoro::Task<> store(QString code, QString file, QByteArray bytes, qint64 generation,
                      CloudAccessStamp stamp);
  QCoro::Task<> settle(QString code, QString file, qint64 bytes, CloudAccessStamp stamp);
  QCoro::Task<> trim(QString code, qint64 limit);
  QCoro::Task<> scan(QString code);
  void touch(const QString& file, CloudAccessStamp stamp);
  qint64 limitOf(const QString& code) const;
  QString folderOf(const QString& code);

  CloudMediaRecords& records_;
  CloudObjectReader& reader_;
  const core::Clock& clock_;
  QThreadPool& workers_;
  CloudMediaCacheConfig config_;
  CloudCacheReads reads_;
  std::optional<QString> base_;
  QHash<QString, std::shared_ptr<core::SharedLoad<std::optional<QByteArray>>>> inFlight_;
  QHash<QString, qint64> totals_;
  QHash<QString, std::shared_ptr<core::SharedLoad<bool>>> usageScans_;
  QHash<QString, bool> scanned_;
  QHash<QString, CloudAccessStamp> accessStamps_;
  quint64 accessSequence_ = 0;
  core::AsyncMutex writeChain_;
  qint64 generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::cloud
