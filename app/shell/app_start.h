#pragma once

namespace vellora::engine {
struct Engine;
}

namespace vellora::shell {

// Starts the app inside the view the host gave it. Runs once, on the UI thread.
// Returns 0 when the app started.
int startApp(engine::Engine& engine);

}  // namespace vellora::shell
