#pragma once

class QWidget;

namespace vellora::engine {

class ChannelRegistry;
class PluginRegistry;

// What the host hands the app library: the view the app fills, the channel messenger and
// the plug-in registry. All three belong to the host and outlive the app's use of them.
struct Engine {
  QWidget* rootView = nullptr;
  ChannelRegistry* channels = nullptr;
  PluginRegistry* plugins = nullptr;
};

// The one exported entry point of libApp.so. Called once on the UI thread after the host
// has registered its plug-ins and opened its channels. Returns 0 when the app started.
using AppEntryPoint = int (*)(Engine* engine);
inline constexpr char kAppEntrySymbol[] = "vellora_app_run";

}  // namespace vellora::engine
