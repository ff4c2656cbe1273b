#include "app/shell/video_backend.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/worker.h"
#include "app/shell/mpv_api.h"

#include <QFile>
#include <QThreadPool>

#include <dlfcn.h>

#include <atomic>
#include <clocale>

#include <memory>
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

// Set once, after the table is complete; never freed (the library stays loaded).
std::atomic<const MpvApi*> resolvedApi{nullptr};

template <typename F>
void resolveEntry(void* library, const char* name, F& entry) {
  void* address = dlsym(library, name);
  if (!address) throw LibmpvEntryMissing(name);
  entry = reinterpret_cast<F>(address);
}

// Loads libmpv and resolves its entries; answers none, or the type name of what failed. A
// loaded library stays loaded for the life of the process. Any thread (runs once).
std::optional<QString> loadLibmpv(const QString& fileName) {
  try {
    void* library = dlopen(QFile::encodeName(fileName).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) throw LibmpvNotLoaded(dlerror());
    auto api = std::make_unique<MpvApi>();
    resolveEntry(library, "mpv_client_api_version", api->clientApiVersion);
    resolveEntry(library, "mpv_create", api->create);
    resolveEntry(library, "mpv_initialize", api->initialize);
    resolveEntry(library, "mpv_terminate_destroy", api->terminateDestroy);
    resolveEntry(library, "mpv_set_option_string", api->setOptionString);
    resolveEntry(library, "mpv_set_property_async", api->setPropertyAsync);
    resolveEntry(library, "mpv_observe_property", api->observeProperty);
    resolveEntry(library, "mpv_command_async", api->commandAsync);
    resolveEntry(library, "mpv_wait_event", api->waitEvent);
    resolveEntry(library, "mpv_set_wakeup_callback", api->setWakeupCallback);
    resolveEntry(library, "mpv_render_context_create", api->renderContextCreate);
    resolveEntry(library, "mpv_render_context_set_update_callback",
                 api->renderContextSetUpdateCallback);
    resolveEntry(library, "mpv_render_context_update", api->renderContextUpdate);
    resolveEntry(library, "mpv_render_context_render", api->renderContextRender);
    resolveEntry(library, "mpv_render_context_free", api->renderContextFree);
    resolveEntry(library, "mpv_render_context_report_swap", api->renderContextReportSwap);
    const unsigned long version = api->clientApiVersion();
    // Major version 2 is the client API the players are written against.
    if ((version >> 16) != 2) throw LibmpvWrongVersion(std::to_string(version >> 16));
    resolvedApi.store(api.release());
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

const MpvApi* mpvApi() {
  return resolvedApi.load();
}

void initVideoBackend() {
  if (started) return;
  started = true;
  // libmpv refuses to start under a locale whose numbers are not written the C way; Qt set
  // the user's locale when the application was made. Set here, on the UI thread, before any
  // player exists.
  std::setlocale(LC_NUMERIC, "C");
  load();
}

QCoro::Task<bool> videoBackendLoaded() {
  co_return co_await ReadyAwaiter{};
}

bool videoBackendReady() {
  return backendState().ready.value_or(false);
}

}  // namespace vellora::shell
