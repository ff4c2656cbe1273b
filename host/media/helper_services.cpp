/*
 * Builds services that send each job as a request list, kind first and arguments after it, to one
 * of two pools of helper processes, and check the shape of what comes back. Probes share one pool
 * and pictures the other, so a slow picture never holds up a probe helper. The lambdas own the
 * pools through shared pointers, so a pool lives until the last copy of a function using it is
 * gone.
 */
#include "host/media/helper_services.h"

#include "host/media/helper/requests.h"
#include "host/media/helper/sandbox.h"
#include "host/media/helper_pool.h"
#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/thumbnails.h"
#include "host/media_channel.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>

namespace vellora::host::media {
namespace {

// Only a LongLong counts: an int or a double is refused, although toLongLong() would convert it.
bool isInteger(const QVariant& v) {
  return v.typeId() == QMetaType::LongLong;
}

// Thumbnails: exactly one byte buffer per requested size.
QVariant checkedThumbnails(const QVariant& reply, qsizetype sizes) {
  // A null reply ends here as well, since an invalid variant has no list type.
  if (reply.typeId() != QMetaType::QVariantList) return {};
  const QVariantList list = reply.toList();
  if (list.size() != sizes) return {};
  for (const QVariant& entry : list) {
    if (entry.typeId() != QMetaType::QByteArray) return {};
  }
  return reply;
}

// Pixels: positive sides and exactly four bytes per pixel.
QVariant checkedPixels(const QVariant& reply) {
  if (reply.typeId() != QMetaType::QVariantMap) return {};
  const QVariantMap map = reply.toMap();
  const QVariant width = map.value(QStringLiteral("width"));
  const QVariant height = map.value(QStringLiteral("height"));
  const QVariant bytes = map.value(QStringLiteral("bytes"));
  // A missing key yields an invalid variant, which fails these type checks.
  if (!isInteger(width) || !isInteger(height) || bytes.typeId() != QMetaType::QByteArray) {
    return {};
  }
  const qint64 w = width.toLongLong();
  const qint64 h = height.toLongLong();
  // Dividing keeps the product from overflowing: with h = 32768 the limit for w is 65536, and w *
  // h * 4 is then at most 2^33. h < 1 is tested first, so the division never sees zero.
  if (w < 1 || h < 1 || w > (qint64{1} << 31) / h || bytes.toByteArray().size() != w * h * 4) {
    return {};
  }
  return reply;
}

}  // namespace

HelperSettings defaultHelperSettings() {
  HelperSettings settings;
  // Beside this executable (/proc/self/exe also works before an application object exists).
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  settings.program = QFileInfo(self).dir().filePath(QStringLiteral("vellora-media-helper"));
  settings.probeHelpers = std::max(QThread::idealThreadCount(), 1);
  settings.pictureHelpers = MediaChannel::kThumbnailGate;
  settings.probeAddressSpace = helper::kProbeAddressSpaceLimit;
  settings.pictureAddressSpace = helper::kPictureAddressSpaceLimit;
  settings.probeDeadline = kProbeDeadline;
  // Has to outlast the fallback decoder's own limit, or the helper would be killed while that
  // decoder still had time.
  settings.pictureDeadline = thumbs::kFallbackLimit + std::chrono::seconds(10);
  return settings;
}

MediaServices helperMediaServices(const HelperSettings& settings) {
  auto probes = std::make_shared<MediaHelperPool>(settings.program, settings.probeHelpers,
                                                  settings.probeAddressSpace);
  auto pictures = std::make_shared<MediaHelperPool>(settings.program, settings.pictureHelpers,
                                                    settings.pictureAddressSpace);
  MediaServices services;
  // The deadline is copied into the lambda, since `settings` is only a reference and may be gone
  // when a job runs.
  services.probeFile = [probes, limit = settings.probeDeadline](const QString& path) {
    const QVariant reply = probes->run({qint64{helper::kProbe}, path}, limit);
    return reply.typeId() == QMetaType::QVariantMap ? reply : QVariant();
  };
  // A probe takes a few milliseconds: a chunk of them travels as one message, so the helper
  // goes from file to file without waiting for this process.
  services.probeFiles = [probes, limit = settings.probeDeadline](const QStringList& paths) {
    std::vector<QVariantList> requests;
    requests.reserve(std::size_t(paths.size()));
    for (const QString& path : paths) requests.push_back({qint64{helper::kProbe}, path});
    const std::vector<QVariant> replies = probes->runAll(requests, limit);
    QVariantList maps;
    maps.reserve(paths.size());
    for (const QVariant& reply : replies) {
      // A bad reply leaves a null in its place; skipping it would shift later maps onto the wrong
      // paths.
      maps.append(reply.typeId() == QMetaType::QVariantMap ? reply : QVariant());
    }
    return maps;
  };
  services.thumbnails = [pictures, limit = settings.pictureDeadline](
                            const QString& path, const QList<qint64>& sizes, bool video) {
    QVariantList sizeList;
    for (qint64 size : sizes) sizeList.append(size);
    // The number of sizes asked for goes along, so one missing buffer turns the whole reply into
    // null.
    return checkedThumbnails(
        pictures->run({qint64{helper::kThumbnails}, path, sizeList, video}, limit), sizes.size());
  };
  services.pixels = [pictures, limit = settings.pictureDeadline](const QString& path,
                                                                 qint64 maxPixel) {
    return checkedPixels(pictures->run({qint64{helper::kPixels}, path, maxPixel}, limit));
  };
  return services;
}

}  // namespace vellora::host::media
