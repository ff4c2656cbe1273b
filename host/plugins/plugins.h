#pragma once

#include "engine/plugin_registry.h"

namespace vellora::host::plugins {

// Registration entry points, one per plug-in role. Each takes its registrar, opens its own
// channels on the registrar's messenger and publishes the object that serves the role.
void registerConnectivity(engine::PluginRegistrar* registrar);
void registerDragAndDrop(engine::PluginRegistrar* registrar);
void registerDeviceInfo(engine::PluginRegistrar* registrar);
void registerFileSelector(engine::PluginRegistrar* registrar);
void registerSecureStorage(engine::PluginRegistrar* registrar);
void registerGoogleSignIn(engine::PluginRegistrar* registrar);
void registerLocalAuth(engine::PluginRegistrar* registrar);
void registerMediaPlayerLibs(engine::PluginRegistrar* registrar);
void registerMediaPlayerVideo(engine::PluginRegistrar* registrar);
void registerPackageInfo(engine::PluginRegistrar* registrar);
void registerPasteboard(engine::PluginRegistrar* registrar);
void registerSharedPreferences(engine::PluginRegistrar* registrar);
void registerAppleSignIn(engine::PluginRegistrar* registrar);
void registerUrlLauncher(engine::PluginRegistrar* registrar);
void registerWakeLock(engine::PluginRegistrar* registrar);

}  // namespace vellora::host::plugins
