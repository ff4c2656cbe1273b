#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace vellora::engine {

class ChannelRegistry;

// What one plug-in gets at registration: the messenger for its own channels and a slot to
// publish the object that serves its role, which the app later looks up by the same key.
class PluginRegistrar {
 public:
  PluginRegistrar(QString key, ChannelRegistry* messenger);

  const QString& key() const { return key_; }
  ChannelRegistry* messenger() const { return messenger_; }

  // The registrar takes ownership of the published object.
  void publish(std::shared_ptr<QObject> instance);
  std::shared_ptr<QObject> published() const { return published_; }

 private:
  QString key_;
  ChannelRegistry* messenger_;
  std::shared_ptr<QObject> published_;
};

// Registration key → registrar. The host fills it at start; the app reads it.
// Used on the UI thread only.
class PluginRegistry {
 public:
  explicit PluginRegistry(ChannelRegistry* messenger);
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;

  // Creates the registrar on first request; registration order is remembered.
  PluginRegistrar* registrarForPlugin(const QString& key);
  bool hasPlugin(const QString& key) const;
  std::shared_ptr<QObject> valuePublishedByPlugin(const QString& key) const;
  template <typename T>
  std::shared_ptr<T> lookup(const QString& key) const {
    return std::dynamic_pointer_cast<T>(valuePublishedByPlugin(key));
  }
  const QStringList& registrationOrder() const { return order_; }

 private:
  ChannelRegistry* messenger_;
  std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
  QStringList order_;
};

}  // namespace vellora::engine
