#pragma once

#include <QString>

namespace vellora::shell {

// Loads libmpv (libmpv.so.2, or the file VELLORA_LIBMPV names) at run time and checks that it
// offers the client API the players use. Runs once per process; later calls answer the first
// answer. On failure logs "vídeo: o libmpv não abriu: " and the error's type, and the app goes
// on without video: no player is ever created. Sets videoBackendReady(). UI thread.
bool initVideoBackend();

// True once initVideoBackend succeeded.
bool videoBackendReady();

// Where libmpv is looked for: VELLORA_LIBMPV when set (tests point it at a file that is not
// a library), else the system's libmpv.so.2.
QString libmpvFileName();

}  // namespace vellora::shell
