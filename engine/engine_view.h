#pragma once

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

#include <QLibrary>
#include <QWidget>

#include <memory>

namespace vellora::engine {

// The toolkit view: owns the messenger and plug-in registry, loads the app library and,
// once the event loop runs, calls its entry point with a view to fill.
class EngineView : public QWidget {
  Q_OBJECT
 public:
  explicit EngineView(QWidget* parent = nullptr);
  ~EngineView() override;

  // Loads the library and resolves its entry point. On failure answers false and fills
  // `error` with a sentence for the user.
  bool loadApp(const QString& libraryPath, QString* error);

  // Queues the call of the app's entry point on the event loop.
  void runAppWhenIdle();

  ChannelRegistry* messenger() { return &messenger_; }
  PluginRegistry* plugins() { return &plugins_; }
  QWidget* rootView() { return root_; }

 signals:
  void appStarted(int status);

 private:
  ChannelRegistry messenger_;
  PluginRegistry plugins_;
  QWidget* root_;
  QLibrary library_;
  AppEntryPoint entry_ = nullptr;
  Engine engine_;
};

// Where the host looks for libApp.so: VELLORA_APP_LIBRARY when set, else beside the
// executable.
QString defaultAppLibraryPath();

}  // namespace vellora::engine
