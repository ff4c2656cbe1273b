#pragma once

#include "app/kit/qf/palette.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vellora::engine {
class ChannelRegistry;
}

namespace vellora::shell {

// Keeps the native window's chrome (title bar, window background) in the brightness of the
// app's theme: whenever the theme above `themed` changes it reads the brightness and, on Apple
// platforms, asks the host for "dark" or "light" through the appearance channel when that
// differs from what it sent last. Elsewhere the desktop decorates the window: nothing is sent
// or stored. The registry must outlive it. UI thread only.
class AppearanceFollower : public QObject {
  Q_OBJECT

 public:
  AppearanceFollower(QWidget* themed, engine::ChannelRegistry* channels, QObject* parent = nullptr);

  // Reads the theme again (a dependency changed); called by the follower itself too.
  void update();
  std::optional<kit::QfBrightness> lastSent() const { return lastSent_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();

  QPointer<QWidget> themed_;
  engine::ChannelRegistry* channels_;
  std::optional<kit::QfBrightness> lastSent_;
  QMetaObject::Connection scopeConnection_;
};

}  // namespace vellora::shell
