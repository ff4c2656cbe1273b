/*
 * Keeps one registrar per plug-in key, through which a plug-in gets the messenger and publishes an
 * object that others look up by key.
 */
#include "engine/plugin_registry.h"

namespace vellora::engine {

PluginRegistrar::PluginRegistrar(QString key, ChannelRegistry* messenger)
    : key_(std::move(key)), messenger_(messenger) {}

// Publishing again replaces the earlier object.
void PluginRegistrar::publish(std::shared_ptr<QObject> instance) {
  published_ = std::move(instance);
}

PluginRegistry::PluginRegistry(ChannelRegistry* messenger) : messenger_(messenger) {}

PluginRegistrar* PluginRegistry::registrarForPlugin(const QString& key) {
  auto it = registrars_.find(key);
  if (it != registrars_.end()) return it->second.get();
  auto registrar = std::make_unique<PluginRegistrar>(key, messenger_);
  // The heap object stays put when the map takes ownership, so this pointer remains valid as more
  // keys are added.
  PluginRegistrar* raw = registrar.get();
  registrars_.emplace(key, std::move(registrar));
  // Reached only for a new key, so no key is listed twice.
  order_.append(key);
  return raw;
}

bool PluginRegistry::hasPlugin(const QString& key) const {
  return registrars_.count(key) > 0;
}

std::shared_ptr<QObject> PluginRegistry::valuePublishedByPlugin(const QString& key) const {
  auto it = registrars_.find(key);
  return it == registrars_.end() ? nullptr : it->second->published();
}

}  // namespace vellora::engine
