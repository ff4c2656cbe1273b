/*
 * Builds the host widget and lends a separately loaded library its root widget, messenger and
 * plug-in registry through one struct of pointers. loadApp only resolves and stores the entry
 * point; runAppWhenIdle calls it later and reports its status through appStarted. A successful
 * loadApp therefore has to come first.
 */
#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

namespace vellora::engine {

EngineView::EngineView(QWidget* parent)
    : QWidget(parent), plugins_(&messenger_), root_(new QWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(root_);
  root_->setObjectName(QStringLiteral("appRootView"));
  // These are plain pointers to this view's child and members, so they hold only while the view
  // lives.
  engine_ = Engine{root_, &messenger_, &plugins_};
}

EngineView::~EngineView() = default;

bool EngineView::loadApp(const QString& libraryPath, QString* error) {
  if (!QFileInfo::exists(libraryPath)) {
    *error = QStringLiteral("The app library was not found at %1.").arg(libraryPath);
    return false;
  }
  library_.setFileName(libraryPath);
  if (!library_.load()) {
    *error = QStringLiteral("The app library %1 could not be loaded: %2")
                 .arg(libraryPath, library_.errorString());
    return false;
  }
  entry_ = reinterpret_cast<AppEntryPoint>(library_.resolve(kAppEntrySymbol));
  if (!entry_) {
    *error = QStringLiteral("The app library %1 has no entry point %2.")
                 .arg(libraryPath, QString::fromLatin1(kAppEntrySymbol));
    library_.unload();
    return false;
  }
  return true;
}

void EngineView::runAppWhenIdle() {
  // With this as context, the queued call is dropped if the view is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Without a resolved entry point the status is 1, so listeners still hear of a failed start.
    const int status = entry_ ? entry_(&engine_) : 1;
    emit appStarted(status);
  });
}

QString defaultAppLibraryPath() {
  const QString configured = qEnvironmentVariable("VELLORA_APP_LIBRARY");
  if (!configured.isEmpty()) return configured;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
}

}  // namespace vellora::engine
