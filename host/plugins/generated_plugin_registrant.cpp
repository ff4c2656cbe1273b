/*
 * Drives plug-in registration from one static table that pairs each key with the function
 * registering that role. Both public functions walk the table in row order, so the published key
 * list and the registrations cannot drift apart. Registration asks the registry for a registrar
 * under the row's key, hands it to the row's function and only then writes the trace line.
 */
#include "host/plugins/generated_plugin_registrant.h"

#include "host/host_trace.h"
#include "host/plugins/plugins.h"

#include <array>
#include <utility>

namespace vellora::host {
namespace {

using Entry = void (*)(engine::PluginRegistrar*);

const std::array<std::pair<const char*, Entry>, 15>& table() {
  // The array size is spelled out here and in the return type, so adding a row means changing
  // both. A size larger than the row count would leave null functions for registration to call.
  static const std::array<std::pair<const char*, Entry>, 15> entries{{
      {"connectivity", &plugins::registerConnectivity},
      {"drag_and_drop", &plugins::registerDragAndDrop},
      {"device_info", &plugins::registerDeviceInfo},
      {"file_selector", &plugins::registerFileSelector},
      {"secure_storage", &plugins::registerSecureStorage},
      {"google_sign_in", &plugins::registerGoogleSignIn},
      {"local_auth", &plugins::registerLocalAuth},
      {"media_player_libs", &plugins::registerMediaPlayerLibs},
      {"media_player_video", &plugins::registerMediaPlayerVideo},
      {"package_info", &plugins::registerPackageInfo},
      {"pasteboard", &plugins::registerPasteboard},
      {"shared_preferences", &plugins::registerSharedPreferences},
      {"apple_sign_in", &plugins::registerAppleSignIn},
      {"url_launcher", &plugins::registerUrlLauncher},
      {"wake_lock", &plugins::registerWakeLock},
  }};
  return entries;
}

}  // namespace

const QStringList& pluginRegistrationKeys() {
  static const QStringList keys = [] {
    QStringList out;
    for (const auto& [key, entry] : table()) out.append(QString::fromLatin1(key));
    return out;
  }();
  return keys;
}

void registerGeneratedPlugins(engine::PluginRegistry* registry) {
  for (const auto& [key, entry] : table()) {
    entry(registry->registrarForPlugin(QString::fromLatin1(key)));
    hostTrace(QStringLiteral("plugin %1").arg(QString::fromLatin1(key)));
  }
}

}  // namespace vellora::host
