#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace vellora::shell {

// libmpv (libmpv.so.2, or the file VELLORA_LIBMPV names) is loaded at run time, once per
// process, and checked for the client API the players use. Loading it maps FFmpeg and its
// codecs (some 400 ms) and holds the dynamic loader's lock meanwhile, so it runs on a pool
// thread and is started by the root view after its first frame, when the UI thread no longer
// loads libraries of its own; whoever needs to know whether video plays awaits
// videoBackendLoaded(). A failure is logged once ("vídeo: o libmpv não abriu: " and the
// error's type); the app then runs without video and no player is ever created. UI thread.
void initVideoBackend();

// Completes when the load has ended; answers whether it worked.
QCoro::Task<bool> videoBackendLoaded();

// True once the load has ended well; false before and after a failure.
bool videoBackendReady();

// Where libmpv is looked for: VELLORA_LIBMPV when set (tests point it at a file that is not
// a library), else the system's libmpv.so.2.
QString libmpvFileName();

}  // namespace vellora::shell
