#pragma once

#include "app/backup/status/backup_status.h"
#include "app/core/stream.h"
#include "app/core/value.h"
#include "app/views/settings/backup_section_controller.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <tuple>

class QWidget;

namespace vellora::views {

// One library folder of the backup estimate: what it would send with default settings.
struct BackupFolderEstimate {
  QString rootId;
  QString name;
  qint64 count = 0;
  qint64 bytes = 0;
  auto fields() const { return std::tie(rootId, name, count, bytes); }
  VELLORA_VALUE(BackupFolderEstimate)
};

// What the backup page reads and runs of the backup: the facade's status stream as the
// settings' watcher holds it, its status line, the download progress, the account's e-mail,
// and the facade's actions and estimate. Failures of the tasks are raised. UI thread only.
class BackupPageSource {
 public:
  virtual ~BackupPageSource() = default;
  virtual backup::BackupStatus status() const = 0;
  // Ticks when the status, the upload progress or the download progress change.
  virtual core::Stream<int> changes() const = 0;
  // The status line at `now`, with the upload progress or without it (for screen readers).
  virtual QString statusLine(const QWidget* context, const QDateTime& now,
                             bool withProgress) const = 0;
  // Downloads of originals under way (0 when none).
  virtual int downloadsTotal() const = 0;
  // The signed-in account's e-mail, when it has one.
  virtual std::optional<QString> accountEmail() const = 0;

  virtual QCoro::Task<> sendNow() = 0;
  virtual QCoro::Task<> pause() = 0;
  virtual QCoro::Task<> resumeIfUserPaused() = 0;
  virtual QCoro::Task<qint64> cloudCacheBytes() = 0;
  virtual QCoro::Task<> clearCloudCache() = 0;
  virtual QCoro::Task<> deleteCloudBackup(QString confirmation) = 0;
  // The folders with what each would send under `settings`.
  virtual QCoro::Task<QList<BackupFolderEstimate>> estimateBackup(BackupSettings settings) = 0;
};

// The backup while the app has no backup engine: nobody bound, nothing to send, an empty
// cache, no estimate; its actions do nothing.
class IdleBackupPageSource final : public BackupPageSource {
 public:
  backup::BackupStatus status() const override { return backup::BackupStatus::signedOut(); }
  core::Stream<int> changes() const override { return ticks_.stream(); }
  QString statusLine(const QWidget*, const QDateTime&, bool) const override { return {}; }
  int downloadsTotal() const override { return 0; }
  std::optional<QString> accountEmail() const override { return std::nullopt; }
  QCoro::Task<> sendNow() override { co_return; }
  QCoro::Task<> pause() override { co_return; }
  QCoro::Task<> resumeIfUserPaused() override { co_return; }
  QCoro::Task<qint64> cloudCacheBytes() override { co_return 0; }
  QCoro::Task<> clearCloudCache() override { co_return; }
  QCoro::Task<> deleteCloudBackup(QString) override { co_return; }
  QCoro::Task<QList<BackupFolderEstimate>> estimateBackup(BackupSettings) override { co_return {}; }

 private:
  core::Publisher<int> ticks_;
};

}  // namespace vellora::views
