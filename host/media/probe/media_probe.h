#pragma once

#include <QDeadlineTimer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace vellora::host::media {

// How long the probe of one file may run before it gives up and answers null. Generous on
// purpose: the library does not probe a failed file again until it changes, so the deadline
// is there to free a worker from a file that would hold it forever, not to hurry slow disks.
inline constexpr std::chrono::seconds kProbeDeadline{30};

// The largest picture (width × height) that a probe lets a decoder work on. Images are never
// decoded; a video whose size needs a decoded frame (MPEG transport streams) is only decoded
// under this cap.
inline constexpr qint64 kMaxProbePixels = qint64{16384} * 16384;

// The lower-case extensions probed as video; every other extension, and a name without one,
// takes the image path.
const QSet<QString>& videoExtensions();

// The probe map of one file, or nullopt. Images give "width" and "height" (stored, before
// the orientation), "orientation", "dateTime", "offset" and "contentId"; videos give "width"
// and "height" (as displayed), "durationMs", "quickTimeDate", "creationMs" and "contentId".
// A key is present only when its source is; texts are passed on as the file holds them.
// Only regular files are opened; a file that cannot be read, or that gives no key, or whose
// probe outlives `deadline`, gives nullopt. Safe to call on several threads at once.
std::optional<QVariantMap> probe(const QString& path,
                                 QDeadlineTimer deadline = QDeadlineTimer(kProbeDeadline));

// Sets up, once for the process, the libraries the probe reads with: exiv2's XMP toolkit
// (which is not safe to set up from two threads at once), libheif's plug-ins, and silence for
// the libraries' own log output, since the host writes no log. Best called on the main thread
// before the first probe; every probe calls it too.
void initialiseProbeLibraries();

// The orientation tag of the image open as `fd` (a regular file, which stays open), read as
// the probe reads it: 1 to 8, or nullopt when the file has none in that range or is no image
// the probe's EXIF reader takes (HEIF containers are not read here). Pictures decoded outside
// libjpeg-turbo and libheif are turned by it, so that they agree with the probe.
std::optional<int> storedOrientation(int fd, QDeadlineTimer deadline);

// The two paths `probe` chooses between by extension.
std::optional<QVariantMap> probeImage(const QString& path, QDeadlineTimer deadline);
std::optional<QVariantMap> probeVideo(const QString& path, QDeadlineTimer deadline);

}  // namespace vellora::host::media
