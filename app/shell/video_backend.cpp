#include "app/shell/video_backend.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/worker.h"

#include <QFile>
#include <QThreadPool>

#include <dlfcn.h>

#include <optional>
#include <stdexcept>

namespace vellora::shell {
namespace {

class LibmpvNotLoaded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class LibmpvEntryMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class LibmpvWrongVersion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads libmpv and checks its entries; answers none, or the type name of what failed. A
// loaded library stays loaded for the life of the process. Any thread (runs once).
std::optional<QString> loadLibmpv(const QString& fileName) {
  try {
    void* library = dlopen(QFile::encodeName(fileName).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) throw LibmpvNotLoaded(dlerror());
    for (const char* entry : {"mpv_client_api_version", "mpv_create", "mpv_initialize",
                              "mpv_terminate_destroy", "mpv_render_context_create"}) {
      if (!dlsym(library, entry)) throw LibmpvEntryMissing(entry);
    }
    using ApiVersion = unsigned long (*)();
    const auto version = reinterpret_cast<ApiVersion>(dlsym(library, "mpv_client_api_version"))();
    // Major version 2 is the client API the players are written against.
    if ((version >> 16) != 2) throw LibmpvWrongVersion(std::to_string(version >> 16));
    return std::nullopt;
  } catch (const std::exception& error) {
    return core::errorTypeName(error);
  }
}

struct BackendState {
  std::optional<bool> ready;
  std::vector<std::coroutine_handle<>> waiters;
};

BackendState& backendState() {
  static BackendState s;
  return s;
}

QCoro::Task<> load() {
  BackendState& s = backendState();
  // Awaited tasks are named: GCC 12 destroys temporaries of a co_await expression twice.
  auto loading = core::runIn(QThreadPool::globalInstance(),
                             [file = libmpvFileName()] { return loadLibmpv(file); });
  const std::optional<QString> failure = co_await std::move(loading);
  if (failure) core::logLine(u"vídeo", QStringLiteral("o libmpv não abriu: ") + *failure);
  s.ready = !failure;
  for (std::coroutine_handle<> waiter : std::exchange(s.waiters, {})) waiter.resume();
}

struct ReadyAwaiter {
  bool await_ready() const noexcept { return backendState().ready.has_value(); }
  void await_suspend(std::coroutine_handle<> handle) { backendState().waiters.push_back(handle); }
  bool await_resume() const noexcept { return *backendState().ready; }
};

bool started = false;

}  // namespace

QString libmpvFileName() {
  const QString configured = qEnvironmentVariable("VELLORA_LIBMPV");
  return configured.isEmpty() ? QStringLiteral("libmpv.so.2") : configured;
}

void initVideoBackend() {
  if (started) return;
  started = true;
  load();
}

QCoro::Task<bool> videoBackendLoaded() {
  co_return co_await ReadyAwaiter{};
}

bool videoBackendReady() {
  return backendState().ready.value_or(false);
}

}  // namespace vellora::shell
