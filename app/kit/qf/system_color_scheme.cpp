/*
 * Follows the desktop's colour scheme over D-Bus. Construction subscribes to the change signal
 * first and then sends an asynchronous read, so a switch made in between is not missed. Both the
 * reply and later signals go through brightnessFromPortalValue() and then set(), which drops
 * repeats before emitting changed().
 */
#include "app/kit/qf/system_color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vellora::kit {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

QVariant unwrap(QVariant value) {
  // Read() wraps the value in a second variant; ReadOne() and SettingChanged do not.
  for (int i = 0; i < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++i) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

QfBrightness brightnessFromPortalValue(const QVariant& value) {
  const QVariant v = unwrap(value);
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  // A failed conversion also leaves scheme at 0, so it ends as light.
  return ok && scheme == 1 ? QfBrightness::dark : QfBrightness::light;
}

PortalColorScheme::PortalColorScheme(QObject* parent)
    : PortalColorScheme(QDBusConnection::sessionBus(), parent) {}

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent)
    : SystemColorScheme(parent), bus_(std::move(bus)) {
  start();
}

void PortalColorScheme::start() {
  // Without a bus, brightness_ keeps its initial light value.
  if (!bus_.isConnected()) return;
  // Matched on path and interface alone, so a restarted portal (new unique name) is still heard.
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
               SLOT(onSettingChanged(QDBusMessage)));

  // ReadOne is the current method; older portals only have Read.
  auto read = [this](const QString& method, auto onError) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNamespace << kKey;
    // The call gives up after 2000 ms, which ends in onError() like any other failure. The watcher
    // is a child of this object and goes with it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onError](QDBusPendingCallWatcher* w) {
              // Deferred, because the watcher is still emitting the signal being handled.
              w->deleteLater();
              const QDBusMessage reply = w->reply();
              if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                set(brightnessFromPortalValue(reply.arguments().constFirst()));
              } else {
                onError();
              }
            });
  };
  // The callback holds its own copy of the lambda, since start() has returned by the time the
  // reply arrives. If Read fails too, the brightness stays as it is.
  read(QStringLiteral("ReadOne"), [read] { read(QStringLiteral("Read"), [] {}); });
}

void PortalColorScheme::onSettingChanged(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  // The signal reports other settings as well, as namespace, key and value. The size is checked
  // first, so the indexing below stays in range.
  if (args.size() < 3 || args[0].toString() != kNamespace || args[1].toString() != kKey) return;
  set(brightnessFromPortalValue(args[2]));
}

void PortalColorScheme::set(QfBrightness brightness) {
  // Different portal values can mean the same brightness: going from 0 to 2 stays light and emits
  // nothing.
  if (brightness == brightness_) return;
  // Stored before emitting, so a slot that calls brightness() sees the new value.
  brightness_ = brightness;
  emit changed(brightness);
}

}  // namespace vellora::kit
