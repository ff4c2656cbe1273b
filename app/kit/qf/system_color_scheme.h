#pragma once

#include "app/kit/qf/palette.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace vellora::kit {

// The desktop's colour scheme: what the "system" theme mode follows. Lives on the UI thread;
// changed() is emitted when the desktop switches.
class SystemColorScheme : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QfBrightness brightness() const = 0;

 signals:
  void changed(vellora::kit::QfBrightness brightness);
};

// The desktop portal's answer for "org.freedesktop.appearance" "color-scheme": 1 asks for
// dark; 0 (no preference), 2 (light) and anything unreadable mean light. Accepts the value
// as sent, possibly wrapped in one or two D-Bus variants.
QfBrightness brightnessFromPortalValue(const QVariant& value);

// Reads the colour scheme from the desktop portal on the session bus and follows its
// SettingChanged signal. Light until the portal answers, and for good when there is no bus or
// no portal (headless). Never blocks: the first read is asynchronous.
class PortalColorScheme final : public SystemColorScheme {
  Q_OBJECT

 public:
  explicit PortalColorScheme(QObject* parent = nullptr);
  // For tests: a specific bus (for example a private bus with a fake portal).
  PortalColorScheme(QDBusConnection bus, QObject* parent);

  QfBrightness brightness() const override { return brightness_; }

 public slots:
  // The portal's SettingChanged signal (the bus only calls public slots).
  void onSettingChanged(const QDBusMessage& message);

 private:
  void start();
  void set(QfBrightness brightness);

  QDBusConnection bus_;
  QfBrightness brightness_ = QfBrightness::light;
};

}  // namespace vellora::kit
