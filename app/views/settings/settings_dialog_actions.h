#pragma once

#include "app/library/library_root.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::views {

class SettingsFolderRoots;

// What the library window hands to the settings dialog, in this order.
struct SettingsDialogActions {
  std::function<void(QPointer<QWidget>)> downloadAll;
  // Shows the cloud trash of the window (after the dialog closed).
  std::function<void()> openCloudTrash;
  // The folder choice for downloads; absent until downloads exist.
  std::function<QCoro::Task<>(QPointer<QWidget>)> chooseDownloadFolder;
  SettingsFolderRoots* folderRoots = nullptr;
  std::function<int()> currentZoomStep;
  std::function<void(int)> setZoomStep;
  std::function<void(QPointer<QWidget>)> addFolder;
  std::function<void(QPointer<QWidget>, library::LibraryRoot)> removeFolder;
  // Rescans one root, or every root for none.
  std::function<void(std::optional<QString>)> rescan;
};

}  // namespace vellora::views
