#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

namespace vellora::host::media {

// The work behind "probe", "thumbnails" and "pixels" of "vellora/media", and the desktop
// hook that "reveal" falls back on. `MediaChannel` checks the arguments, runs these on its
// pool and replies; the functions only compute. They run on pool threads, several at once,
// so they must keep no shared mutable state. An empty function means that method is not
// built: the channel then answers "not implemented" after its argument checks.
struct MediaServices {
  // The probe map of one file, or null. The channel calls it for every path of a "probe"
  // call in parallel and keeps the reply aligned with the request.
  std::function<QVariant(const QString& path)> probeFile;

  // The probe maps of several files, one entry per path in the same order, each what
  // probeFile would answer. When set, the channel hands it a "probe" call's paths in a few
  // chunks per thread instead of calling probeFile for each. May be left empty.
  std::function<QVariantList(const QStringList& paths)> probeFiles;

  // One JPEG byte buffer per entry of `sizes` (never empty, largest entry is the decode
  // size), in the same order, or null when any of them fails. Runs under the gate of four.
  std::function<QVariant(const QString& path, const QList<qint64>& sizes, bool video)> thumbnails;

  // The map {"width", "height", "bytes"} of the picture scaled to `maxPixel` (above 0),
  // or null. Runs under the gate of four.
  std::function<QVariant(const QString& path, qint64 maxPixel)> pixels;

  // Opens a folder in the desktop's file manager; "reveal" uses it when the file manager
  // does not answer its D-Bus request. Called on the UI thread.
  std::function<void(const QUrl& folder)> openFolder;
};

// The services this build provides; the main window's channel uses them. Probes, thumbnails
// and pixels run in media helper processes (helper_services.h), never in this process.
MediaServices defaultMediaServices();

}  // namespace vellora::host::media
