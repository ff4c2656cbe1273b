#include "app/library/system_folder_picker.h"

#include "app/core/worker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace vellora::library {

QString initialPickerFolder() {
  QStringList candidates = {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)};
  for (const char* variable : {"USERPROFILE", "HOME"}) {
    const QString base = qEnvironmentVariable(variable);
    if (!base.isEmpty()) candidates << base + u"/Pictures"_s;
  }
  for (const QString& candidate : candidates) {
    if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) return candidate;
  }
  return {};
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<std::optional<QString>> SystemFolderPicker::chooseFolder() {
  auto finding = core::runIn(QThreadPool::globalInstance(), [] { return initialPickerFolder(); });
  const QString start = co_await std::move(finding);
  const QString chosen =
      QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(), start);
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

}  // namespace vellora::library
