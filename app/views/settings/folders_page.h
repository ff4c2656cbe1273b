#pragma once

#include "app/core/stream.h"
#include "app/core/value.h"
#include "app/library/library_root.h"
#include "app/views/settings/settings_page.h"
#include "app/views/settings/settings_section_actions.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vellora::views {

// The library's folders as the settings read them.
struct SettingsFoldersState {
  std::vector<library::LibraryRoot> roots;
  // Items of each root, by root id.
  QHash<QString, int> itemCounts;
  bool loaded = false;
  bool signedIn = false;
  auto fields() const { return std::tie(roots, itemCounts, loaded, signedIn); }
  VELLORA_VALUE(SettingsFoldersState)
};

// The library window's folder roots, the scan under way and the stores the folders page reads.
class SettingsFolderRoots {
 public:
  virtual ~SettingsFolderRoots() = default;
  virtual SettingsFoldersState state() const = 0;
  virtual core::Stream<SettingsFoldersState> states() const = 0;
  // The name of the folder being scanned, or none.
  virtual std::optional<QString> scanningFolder() const = 0;
  virtual core::Stream<std::optional<QString>> scanningChanges() const = 0;
  // The bytes of a root's items in the library index.
  virtual QCoro::Task<qint64> rootBytes(QString rootId) = 0;
  // The root chosen as download folder, or none.
  virtual QCoro::Task<std::optional<QString>> downloadRootId() = 0;
};

// What the folders page does through the library window.
struct FoldersPageActions {
  std::function<void()> addFolder;
  std::function<void(library::LibraryRoot)> removeFolder;
  // Rescans every root.
  std::function<void()> rescanAll;
  // The folder choice for downloads; absent until downloads exist (the button is inert).
  std::function<QCoro::Task<>()> chooseDownloadFolder;
};

// The folders page: the roots with their counts, sizes and availability, add and rescan, the
// scanning line, the backup switch of each root while signed in and the download folder row.
// The roots, the backup facade and the actions must outlive the page. UI thread only.
class FoldersPage final : public SettingsPage {
  Q_OBJECT

 public:
  FoldersPage(SettingsFolderRoots& roots, SettingsBackupFacade& backup, FoldersPageActions actions,
              QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout& column) override;

 private:
  QWidget* rootRow(const library::LibraryRoot& root, const SettingsFoldersState& state,
                   QWidget* parent);
  QWidget* downloadRow(const SettingsFoldersState& state);
  void readSize(const QString& rootId);
  static QCoro::Task<> readSizeTask(FoldersPage* page, std::weak_ptr<bool> alive, QString id);
  QCoro::Task<> toggleBackup(QString rootId, bool included);

  SettingsFolderRoots& roots_;
  SettingsBackupFacade& backup_;
  FoldersPageActions actions_;
  BackupFoldersSection backupFolders_;
  QHash<QString, qint64> sizes_;
  QStringList downloadKey_;
  std::unique_ptr<DownloadFolderSetting> download_;
  std::vector<core::Subscription> subscriptions_;
  core::Subscription downloadSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
