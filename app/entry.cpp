#include "app/shell/app_entry.h"
#include "engine/engine.h"

#include <QtGlobal>

// The entry point the host resolves by name in libApp.so.
extern "C" Q_DECL_EXPORT int vellora_app_run(vellora::engine::Engine* engine) {
  return vellora::shell::launchApp(*engine);
}
