#pragma once

#include <QStringList>

namespace vellora::engine {
class PluginRegistry;
}

namespace vellora::host {

// The fifteen registration keys, in registration order.
const QStringList& pluginRegistrationKeys();

// Registers every plug-in, in order, each with the registrar under its own key.
void registerGeneratedPlugins(engine::PluginRegistry* registry);

}  // namespace vellora::host
