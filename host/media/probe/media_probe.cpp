#include "host/media/probe/media_probe.h"

#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace vellora::host::media {

namespace {

void lockXmp(void* mutex, bool lock) {
  if (lock) {
    static_cast<std::mutex*>(mutex)->lock();
  } else {
    static_cast<std::mutex*>(mutex)->unlock();
  }
}

}  // namespace

void initialiseProbeLibraries() {
  static std::once_flag once;
  static std::mutex xmpMutex;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // With a lock, XMP namespaces that files bring along are registered safely from any thread.
    Exiv2::XmpParser::initialize(&lockXmp, &xmpMutex);
    Exiv2::enableBMFF(true);  // CR3 and other ISO-media raws
    heif_init(nullptr);       // kept for the life of the process
    av_log_set_level(AV_LOG_QUIET);
  });
}

const QSet<QString>& videoExtensions() {
  static const QSet<QString> extensions{
      QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
      QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("webm"),
      QStringLiteral("3gp"), QStringLiteral("mts"), QStringLiteral("m2ts")};
  return extensions;
}

std::optional<QVariantMap> probe(const QString& path, QDeadlineTimer deadline) {
  // The extension is what follows the last dot of the file name; a name that begins with its
  // only dot (".hidden") has none.
  const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot > nameStart ? path.mid(dot + 1).toLower() : QString();
  if (videoExtensions().contains(extension)) return probeVideo(path, deadline);
  return probeImage(path, deadline);
}

}  // namespace vellora::host::media
