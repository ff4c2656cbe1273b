#pragma once

#include "app/core/container.h"

#include <qcoro/qcorotask.h>

namespace vellora::engine {
struct Engine;
}

namespace vellora::shell {

// What the host's call into the app does: registers the app's plug-in halves, then starts the
// entry routine without waiting for it, and answers 0. Runs once, on the UI thread.
int launchApp(engine::Engine& engine);

// The entry routine: the fourteen steps that must be done before the main window's first
// frame, in order (app_entry.cpp), ending with the root view mounted in the engine's view.
// Everything that may take long starts after that frame, from the root view.
QCoro::Task<> runEntry(engine::Engine& engine);

// The process's container, made by the entry routine and torn down when the application
// object goes, after the window. Null before the entry ran.
core::Container* appContainer();

}  // namespace vellora::shell
