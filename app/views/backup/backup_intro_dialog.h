#pragma once

#include "app/backup/estimate/backup_estimate.h"
#include "app/backup/settings/backup_settings.h"
#include "app/views/backup/backup_intro_facade.h"

#include <qcoro/qcorotask.h>

#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace vellora::kit {
class MgButton;
class MgDialog;
class MgDialogRoute;
}  // namespace vellora::kit

namespace vellora::views {

// The body of the "Before you start" dialog (medium): the library folders with what each would
// send, the quota and whether everything fits, and how backup works. Start closes the route with
// the opened settings switched on and the folders the user kept; Not now closes it without a
// value.
//
// State: the settings it was opened with, the excluded set (replaced on every change), the
// current estimate (none until the first one arrives), the estimate-failed flag and the
// estimate counter. Every folder toggle asks for a new estimate; an answer that arrives after a
// newer request started is dropped. Keys: "backup-intro-no-folders", "backup-intro-folder-"
// followed by the root id, "backup-intro-quota", "backup-intro-does-not-fit",
// "backup-intro-how". UI thread only.
class BackupIntroDialog : public QWidget {
  Q_OBJECT

 public:
  // The dialog frame for `route`, with this body; starts the first estimate.
  static kit::MgDialog* build(kit::MgDialogRoute& route, BackupIntroFacade facade,
                              backup::BackupSettings settings);

  // Estimates anew with the opened settings switched on and the current excluded set; the
  // answer is shown only while the dialog lives and no newer request started. A failure is
  // logged, keeps the previous estimate and raises the failed flag.
  QCoro::Task<> refreshBackupEstimate();
  // Takes the root in (checked) or leaves it out, redraws and estimates again.
  void toggleFolder(const QString& rootId, bool checked);

  const std::optional<backup::BackupEstimate>& estimate() const { return estimate_; }
  bool estimateFailed() const { return estimateFailed_; }
  const QSet<QString>& excludedFolders() const { return excluded_; }
  // An estimate with at least one folder, or none yet after a failed one.
  bool canStart() const;
  // The opened settings, switched on, with the current excluded set.
  backup::BackupSettings chosenSettings() const;

 private:
  BackupIntroDialog(kit::MgDialogRoute& route, BackupIntroFacade facade,
                    backup::BackupSettings settings);
  void redraw();
  QWidget* buildContent();
  QWidget* folderRow(const backup::FolderEstimate& folder);
  void followStart();
  void start();

  QPointer<kit::MgDialogRoute> route_;
  QPointer<kit::MgDialog> frame_;
  QPointer<kit::MgButton> startButton_;
  QPointer<QWidget> content_;
  BackupIntroFacade facade_;
  backup::BackupSettings settings_;
  QSet<QString> excluded_;
  std::optional<backup::BackupEstimate> estimate_;
  bool estimateFailed_ = false;
  quint64 estimateCounter_ = 0;
};

// Opens the dialog with showMgDialog over the window of `context` (the palette's modal
// barrier, dismissible): the settings Start closed it with, or none.
QCoro::Task<std::optional<backup::BackupSettings>> showBackupDialog(
    QWidget* context, BackupIntroFacade facade, backup::BackupSettings settings);

}  // namespace vellora::views

Q_DECLARE_METATYPE(vellora::backup::BackupSettings)
