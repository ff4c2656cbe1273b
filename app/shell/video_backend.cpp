#include "app/shell/video_backend.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <QLibrary>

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

std::optional<bool>& answer() {
  static std::optional<bool> ready;
  return ready;
}

// The players' entries into libmpv; the library stays loaded for the life of the process.
void loadLibmpv() {
  static QLibrary library;
  library.setFileName(libmpvFileName());
  if (libmpvFileName() == QLatin1String("mpv")) library.setFileNameAndVersion("mpv", 2);
  if (!library.load()) throw LibmpvNotLoaded(library.errorString().toStdString());
  for (const char* entry : {"mpv_client_api_version", "mpv_create", "mpv_initialize",
                            "mpv_terminate_destroy", "mpv_render_context_create"}) {
    if (!library.resolve(entry)) throw LibmpvEntryMissing(entry);
  }
  using ApiVersion = unsigned long (*)();
  const auto version = reinterpret_cast<ApiVersion>(library.resolve("mpv_client_api_version"))();
  // Major version 2 is the client API the players are written against.
  if ((version >> 16) != 2) throw LibmpvWrongVersion(std::to_string(version >> 16));
}

}  // namespace

QString libmpvFileName() {
  const QString configured = qEnvironmentVariable("VELLORA_LIBMPV");
  return configured.isEmpty() ? QStringLiteral("mpv") : configured;
}

bool initVideoBackend() {
  if (answer()) return *answer();
  try {
    loadLibmpv();
    answer() = true;
  } catch (const std::exception& error) {
    core::logLine(u"vídeo", QStringLiteral("o libmpv não abriu: ") + core::errorTypeName(error));
    answer() = false;
  }
  return *answer();
}

bool videoBackendReady() {
  return answer().value_or(false);
}

}  // namespace vellora::shell
