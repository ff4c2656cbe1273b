/*
 * Builds the window in two stages: the constructor sets title and size, then `load` creates the
 * engine view and connects each named channel to its handler through the view's messenger.
 */
#include "host/main_window.h"

#include "engine/engine_view.h"
#include "host/appearance_channel.h"
#include "host/backup_channel.h"
#include "host/host_trace.h"
#include "host/plugins/generated_plugin_registrant.h"

namespace vellora::host {

MainWindow::MainWindow() {
  setWindowTitle(QStringLiteral("Vellora"));
  resize(1280, 820);
}

// Members go before bases: first the channels, then QMainWindow with the view they talk through,
// and last the objects that the handlers call.
MainWindow::~MainWindow() = default;

bool MainWindow::load(const QString& appLibraryPath, QString* error) {
  auto* view = new engine::EngineView();
  if (!view->loadApp(appLibraryPath, error)) {
    // The view has no parent yet, so nothing else would delete it.
    delete view;
    return false;
  }
  const QRect frame = geometry();
  setCentralWidget(view);
  // Puts back the frame in case taking in the central widget changed it.
  setGeometry(frame);
  view_ = view;

  registerGeneratedPlugins(view->plugins());

  auto open = [this, view](const char* name, engine::MethodCallHandler handler) {
    auto channel = std::make_unique<engine::MethodChannel>(QString::fromLatin1(name),
                                                           view->messenger());
    channel->setMethodCallHandler(std::move(handler));
    hostTrace(QStringLiteral("channel %1").arg(QString::fromLatin1(name)));
    channels_.push_back(std::move(channel));
  };
  open("vellora/appearance", &AppearanceChannel::handle);
  open("vellora/bookmarks", [this](const engine::MethodCall& call, engine::MethodResult result) {
    bookmarks.handle(call, result);
  });
  open("vellora/media", [this](const engine::MethodCall& call, engine::MethodResult result) {
    media.handle(call, result);
  });
  open("vellora/backup", &BackupChannel::handle);
  hostTrace(QStringLiteral("loaded"));
  return true;
}

}  // namespace vellora::host
