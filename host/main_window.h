#pragma once

#include "host/bookmarks_channel.h"
#include "host/media_channel.h"

#include <QMainWindow>

#include <memory>

namespace vellora::engine {
class EngineView;
class MethodChannel;
}  // namespace vellora::engine

namespace vellora::host {

// Holds the two channel objects; a base of MainWindow listed first, so both exist before
// the window itself is constructed.
struct MainWindowChannels {
  BookmarksChannel bookmarks;
  MediaChannel media;
};

// The main window. Owns its channel objects and the engine view for its whole life.
class MainWindow : private MainWindowChannels, public QMainWindow {
 public:
  MainWindow();
  ~MainWindow() override;

  // Creates the engine view (loading the app library), keeps the window's frame, registers
  // the plug-ins and opens the four channels. Answers false, with `error` filled, when the
  // app library cannot be loaded.
  bool load(const QString& appLibraryPath, QString* error);

  engine::EngineView* engineView() const { return view_; }
  BookmarksChannel& bookmarksChannel() { return bookmarks; }
  MediaChannel& mediaChannel() { return media; }

 private:
  engine::EngineView* view_ = nullptr;
  std::vector<std::unique_ptr<engine::MethodChannel>> channels_;
};

}  // namespace vellora::host
