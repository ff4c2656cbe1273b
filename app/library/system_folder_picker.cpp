#include "app/library/system_folder_picker.h"

#include "app/core/worker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace vellora::library {

namespace {

// One signal for however the dialog ends: answered, or destroyed with its window.
class DialogEnd : public QObject {
  Q_OBJECT

 public:
  explicit DialogEnd(QDialog* dialog) {
    connect(dialog, &QDialog::finished, this, &DialogEnd::ended);
    connect(dialog, &QObject::destroyed, this, &DialogEnd::ended);
  }

 signals:
  void ended();
};

}  // namespace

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
  auto finding = core::runIn(QThreadPool::globalInstance(), [start = startFolder_] {
    return start ? start() : initialPickerFolder();
  });
  const QString start = co_await std::move(finding);

  // Opened without a nested event loop: the window keeps running its own while the desktop's
  // dialog (or Qt's, where the desktop offers none) is up.
  QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QString(), start);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  DialogEnd end(dialog);
  dialog->open();
  auto ending = qCoro(&end, &DialogEnd::ended);
  co_await std::move(ending);
  if (!dialog) co_return std::nullopt;
  const bool accepted = dialog->result() == QDialog::Accepted;
  const QString chosen = dialog->selectedFiles().value(0);
  dialog->deleteLater();
  if (!accepted || chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

}  // namespace vellora::library

#include "system_folder_picker.moc"
