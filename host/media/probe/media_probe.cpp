#include "host/media/probe/media_probe.h"

namespace vellora::host::media {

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
