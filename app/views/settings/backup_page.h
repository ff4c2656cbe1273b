#pragma once

#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/views/settings/backup_page_source.h"
#include "app/views/settings/settings_page.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::views {

class BackupSectionController;
class SettingsFolderRoots;

// The delete-backup question: the message and the e-mail to type; true only when confirmed.
using AskDeleteBackup =
    std::function<QCoro::Task<bool>(QWidget* context, QString message, QString email)>;

// The backup page's immediate actions on the facade, with the toasts they end in and a busy
// flag that lets one deletion run at a time. The source and the toasts must outlive it.
// UI thread only.
class BackupSectionActions {
 public:
  BackupSectionActions(BackupPageSource& source, kit::MgToastController& toasts,
                       AskDeleteBackup askDelete)
      : source_(source), toasts_(toasts), askDelete_(std::move(askDelete)) {}

  bool busy() const { return busy_; }
  // Clears the cloud cache: a success toast, or "backup: o cache não foi limpo: " and an error
  // toast.
  QCoro::Task<> clearCache(QWidget* context);
  // With the account's e-mail known and nothing running: the question naming what goes, then
  // the deletion with the e-mail as confirmation; its toast, or "backup: o backup não foi
  // apagado: " and an error toast. Nothing at all without an e-mail. Whether it was deleted.
  QCoro::Task<bool> deleteBackup(QWidget* context, backup::BackupStatus status);

 private:
  BackupPageSource& source_;
  kit::MgToastController& toasts_;
  AskDeleteBackup askDelete_;
  bool busy_ = false;
};

// What the backup page works with; everything must outlive the page.
struct BackupPageInputs {
  BackupSectionController& controller;
  BackupPageSource& source;
  kit::MgToastController& toasts;
  // The library window's folders, for the estimate's list; none: no folder list.
  SettingsFolderRoots* folderRoots = nullptr;
  const core::Clock* clock = nullptr;
  std::function<void()> signIn = {};
  std::function<void()> openCloudTrash = {};
  std::function<void()> downloadAll = {};
  AskDeleteBackup askDelete = {};
};

// The settings' backup page. By the status's headline: the sign-in page
// ("settings-backup-sign-in"), the loading line ("settings-backup-state"), the photo-access
// line ("settings-backup-not-allowed"), or the main page: the deleted-elsewhere warning, usage
// and its bar (only with a quota), the counts, the status line, the lines of what is left out,
// send now, pause or resume, download all, the cloud trash, the cloud cache, the pending
// settings (backup, videos, screenshots, one checkbox per estimated folder) and deleting the
// backup. The folder estimate is made with default settings and again only when the roots or
// their counts change. UI thread only.
class BackupPage final : public SettingsPage {
  Q_OBJECT

 public:
  explicit BackupPage(BackupPageInputs inputs, QWidget* parent = nullptr);
  ~BackupPage() override;

  // The roots and their item counts the estimate was made for: "id:count|…".
  const QString& estimateSignature() const { return signature_; }
  int estimatesStarted() const { return estimates_; }
  const std::optional<qint64>& cacheBytes() const { return cacheBytes_; }
  BackupSectionActions& actions() { return actions_; }

  static bool canSendNow(const backup::BackupStatus& status);

 protected:
  void build(QVBoxLayout& column) override;

 private:
  void buildSignedOut(QVBoxLayout& column);
  void buildMain(QVBoxLayout& column, const backup::BackupStatus& status);
  void buildSettings(QVBoxLayout& column);
  QWidget* folderList();
  void followFolders();
  QCoro::Task<> readCacheSize();
  QCoro::Task<> estimate(QString signature);
  QCoro::Task<> clearCache();
  QCoro::Task<> deleteBackup();

  BackupPageInputs inputs_;
  BackupSectionActions actions_;
  std::optional<qint64> cacheBytes_;
  bool clearing_ = false;
  bool deleting_ = false;
  QString signature_;
  int estimates_ = 0;
  bool estimating_ = false;
  bool estimateFailed_ = false;
  std::optional<QList<BackupFolderEstimate>> estimate_;
  std::vector<core::Subscription> subscriptions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
