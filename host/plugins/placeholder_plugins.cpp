#include "host/plugins/plugins.h"

// Roles whose services are not built yet: each gets its registrar, so the registration
// order and keys hold, and publishes nothing. Each role moves to a file of its own when
// it is built.
namespace vellora::host::plugins {

void registerConnectivity(engine::PluginRegistrar*) {}
void registerDeviceInfo(engine::PluginRegistrar*) {}
void registerFileSelector(engine::PluginRegistrar*) {}
void registerSecureStorage(engine::PluginRegistrar*) {}
void registerGoogleSignIn(engine::PluginRegistrar*) {}
void registerLocalAuth(engine::PluginRegistrar*) {}
// The media player's native libraries: registration takes the registrar and nothing else.
void registerMediaPlayerLibs(engine::PluginRegistrar*) {}
void registerMediaPlayerVideo(engine::PluginRegistrar*) {}
void registerPackageInfo(engine::PluginRegistrar*) {}
void registerSharedPreferences(engine::PluginRegistrar*) {}
void registerAppleSignIn(engine::PluginRegistrar*) {}
void registerUrlLauncher(engine::PluginRegistrar*) {}
void registerWakeLock(engine::PluginRegistrar*) {}

}  // namespace vellora::host::plugins
