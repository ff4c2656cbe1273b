/*
 * Asks the host for media work over one method channel and turns its loosely typed replies into
 * typed results. Requests go through invoke(), which reduces an unsuccessful call to nullopt; the
 * public calls then check the shape of what came back. Replies about several files carry no paths
 * and are matched to the request by position, so a list of the wrong length is dropped whole.
 */
#include "app/library/media_bridge.h"

#include "app/library/media_files.h"

#include <QSet>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace vellora::library {
namespace {

QVariantList textList(const QStringList& texts) {
  QVariantList out;
  out.reserve(texts.size());
  for (const QString& t : texts) out.append(t);
  return out;
}

// The list of a reply when it has exactly `count` entries.
std::optional<QVariantList> alignedList(const std::optional<engine::Value>& reply,
                                        qsizetype count) {
  if (!reply) return std::nullopt;
  // An empty request accepts an empty list, so zero paths give zero results.
  QVariantList list = reply->toList();
  if (list.size() != count) return std::nullopt;
  return list;
}

}  // namespace

// In the coroutines below every awaited task is named first: GCC 12 destroys temporaries of
// a co_await expression twice.

MediaBridge::MediaBridge(engine::ChannelRegistry* channels) : channel_(kChannel, channels) {}

bool MediaBridge::isSupportedFile(const QString& path) {
  return isSupportedMediaFile(path);
}

bool MediaBridge::isDecodableImage(const QString& path) {
  static const QSet<QString> decodable = {u"jpg"_s, u"jpeg"_s, u"png"_s,  u"gif"_s,  u"webp"_s,
                                          u"bmp"_s, u"tif"_s,  u"tiff"_s, u"heic"_s, u"heif"_s};
  return decodable.contains(lowerCaseExtension(path));
}

// The parameters are taken by value because the coroutine's frame must own them while it waits.
// The method name also labels the reply check: "probe" is reported as "media.probe".
QCoro::Task<std::optional<engine::Value>> MediaBridge::invoke(QString method, QVariantMap arguments,
                                                              ReplyType expected) {
  auto call = channel_.invokeMethod(method, arguments);
  const engine::MethodReply reply = co_await std::move(call);
  if (!reply.isSuccess()) co_return std::nullopt;
  co_return expectReply(reply.value(), expected, u"media."_s + method);
}

QCoro::Task<std::vector<std::optional<QVariantMap>>> MediaBridge::probeRaw(QStringList paths) {
  auto call = invoke(u"probe"_s, QVariantMap{{u"paths"_s, textList(paths)}}, ReplyType::list);
  const auto reply = co_await std::move(call);
  // Sized before the reply is examined, so even a failed call returns one empty entry per path and
  // callers may index by path.
  std::vector<std::optional<QVariantMap>> out(static_cast<std::size_t>(paths.size()));
  const auto list = alignedList(reply, paths.size());
  if (!list) co_return out;
  for (qsizetype i = 0; i < list->size(); ++i) {
    const QVariant& entry = list->at(i);
    // An entry of another type leaves its own slot empty and does not shift those after it.
    if (entry.typeId() == QMetaType::QVariantMap) out[static_cast<std::size_t>(i)] = entry.toMap();
  }
  co_return out;
}

QCoro::Task<std::vector<std::optional<MediaProbe>>> MediaBridge::probe(QStringList paths) {
  auto call = probeRaw(paths);
  const auto maps = co_await std::move(call);
  std::vector<std::optional<MediaProbe>> out;
  out.reserve(maps.size());
  for (const auto& map : maps) {
    // Empty slots are carried over rather than skipped, which keeps entry i belonging to path i.
    out.push_back(map ? std::optional<MediaProbe>(MediaProbe::fromMap(*map)) : std::nullopt);
  }
  co_return out;
}

// All or nothing, unlike the calls that take several paths: the result has one image per requested
// size, in the order asked, or is nullopt. A null entry inside a list of the right length throws
// instead.
QCoro::Task<std::optional<QList<QByteArray>>> MediaBridge::thumbnailsFor(QString path,
                                                                         QList<qint64> sizes) {
  QVariantList sizeList;
  for (qint64 size : sizes) sizeList.append(size);
  auto call = invoke(
      u"thumbnails"_s,
      QVariantMap{{u"path"_s, path}, {u"sizes"_s, sizeList}, {u"video"_s, isVideoFile(path)}},
      ReplyType::list);
  const auto reply = co_await std::move(call);
  const auto list = alignedList(reply, sizes.size());
  if (!list) co_return std::nullopt;
  QList<QByteArray> out;
  out.reserve(list->size());
  for (const QVariant& entry : *list) {
    const auto bytes = expectReply(entry, ReplyType::bytes, u"media.thumbnails"_s);
    if (!bytes) throw HostReplyError(u"media.thumbnails: null entry"_s);
    out.append(bytes->toByteArray());
  }
  co_return out;
}

QCoro::Task<std::optional<QVariantMap>> MediaBridge::pixels(QString path, qint64 maxPixel) {
  auto call = invoke(u"pixels"_s, QVariantMap{{u"path"_s, path}, {u"maxPixel"_s, maxPixel}},
                     ReplyType::map);
  const auto reply = co_await std::move(call);
  if (!reply) co_return std::nullopt;
  const QVariantMap map = reply->toMap();
  const QVariant width = map.value(u"width"_s);
  const QVariant height = map.value(u"height"_s);
  const QVariant bytes = map.value(u"bytes"_s);
  // The types are compared exactly, because QVariant would otherwise convert: a width sent as a
  // string or a double is refused, and a missing key fails the same way.
  if (width.typeId() != QMetaType::LongLong || height.typeId() != QMetaType::LongLong ||
      bytes.typeId() != QMetaType::QByteArray) {
    co_return std::nullopt;
  }
  // Sizes that are not positive, or whose byte count overflows, describe no picture.
  const qint64 w = width.toLongLong();
  const qint64 h = height.toLongLong();
  qint64 expected = 0;
  // The order matters: the signs are checked first, then w * h, then times 4 bytes per pixel, and
  // the size is compared only once both products fit. A 200 x 100 picture needs 20000 * 4 = 80000
  // bytes exactly, so rows with padding are refused.
  if (w <= 0 || h <= 0 || __builtin_mul_overflow(w, h, &expected) ||
      __builtin_mul_overflow(expected, qint64(4), &expected) ||
      bytes.toByteArray().size() != expected) {
    co_return std::nullopt;
  }
  // Rebuilt from the checked values, so other keys in the reply do not get through.
  co_return QVariantMap{{u"width"_s, w}, {u"height"_s, h}, {u"bytes"_s, bytes}};
}

QCoro::Task<std::optional<HostPixels>> MediaBridge::hostPixels(QString path, qint64 maxPixel) {
  auto call = pixels(path, maxPixel);
  const auto map = co_await std::move(call);
  if (!map) co_return std::nullopt;
  // No checks are needed here: pixels() returns a map only when the three values have these types
  // and agree in size.
  co_return HostPixels{map->value(u"width"_s).toLongLong(), map->value(u"height"_s).toLongLong(),
                       map->value(u"bytes"_s).toByteArray()};
}

QCoro::Task<std::vector<std::optional<QString>>> MediaBridge::trash(QStringList paths) {
  auto call = invoke(u"trash"_s, QVariantMap{{u"paths"_s, textList(paths)}}, ReplyType::list);
  const auto reply = co_await std::move(call);
  std::vector<std::optional<QString>> out(static_cast<std::size_t>(paths.size()));
  const auto list = alignedList(reply, paths.size());
  if (!list) co_return out;
  for (qsizetype i = 0; i < list->size(); ++i) {
    // An entry that is not a string leaves nullopt for that path, as does a failed call, so the
    // two look alike to the caller.
    if (list->at(i).typeId() == QMetaType::QString) {
      out[static_cast<std::size_t>(i)] = list->at(i).toString();
    }
  }
  co_return out;
}

QCoro::Task<std::vector<bool>> MediaBridge::restore(std::vector<RestorePair> pairs) {
  QVariantList items;
  for (const RestorePair& pair : pairs) {
    items.append(QVariantMap{{u"from"_s, pair.from}, {u"to"_s, pair.to}});
  }
  auto call = invoke(u"restore"_s, QVariantMap{{u"items"_s, items}}, ReplyType::list);
  const auto reply = co_await std::move(call);
  std::vector<bool> out(pairs.size(), false);
  const auto list = alignedList(reply, static_cast<qsizetype>(pairs.size()));
  if (!list) co_return out;
  for (qsizetype i = 0; i < list->size(); ++i) {
    const QVariant& entry = list->at(i);
    // The type is tested before the value because toBool() would also turn numbers and strings
    // into true; anything but a real true counts as not restored.
    out[static_cast<std::size_t>(i)] = entry.typeId() == QMetaType::Bool && entry.toBool();
  }
  co_return out;
}

QCoro::Task<bool> MediaBridge::reveal(QStringList paths) {
  auto call = invoke(u"reveal"_s, QVariantMap{{u"paths"_s, textList(paths)}}, ReplyType::boolean);
  const auto reply = co_await std::move(call);
  // False covers both a host that answered no and a call that failed.
  co_return reply && reply->toBool();
}

QCoro::Task<bool> MediaBridge::revealFile(QString path) {
  auto call = reveal(QStringList{path});
  co_return co_await std::move(call);
}

}  // namespace vellora::library
