#include "host/media_channel.h"

#include "host/media/file_operations.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QSet>

#include <memory>
#include <optional>

namespace vellora::host {
namespace {

using engine::MethodCall;
using engine::MethodResult;
using engine::Value;

// Every answer of this channel reaches its caller through the UI thread, also when the
// work ran on the pool.
void replyOnMain(const MethodResult& result, QVariant value) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    result.success(std::move(value));
    return;
  }
  QMetaObject::invokeMethod(
      app, [result, value = std::move(value)]() { result.success(value); }, Qt::QueuedConnection);
}

void replyArgs(const MethodResult& result) {
  result.error(QStringLiteral("args"));
}

bool isValueOfType(const Value& value, QMetaType::Type type) {
  return value.metaType().id() == type;
}

bool isInteger(const Value& value) {
  return isValueOfType(value, QMetaType::LongLong) || isValueOfType(value, QMetaType::Int);
}

// A list whose every entry is a text; nullopt for anything else, so one stray entry
// refuses the whole argument rather than shifting the reply against the request.
std::optional<QStringList> textList(const QVariantMap& args, const QString& key) {
  const Value value = args.value(key);
  if (!isValueOfType(value, QMetaType::QVariantList)) return std::nullopt;
  QStringList texts;
  for (const Value& entry : value.toList()) {
    if (!isValueOfType(entry, QMetaType::QString)) return std::nullopt;
    texts.append(entry.toString());
  }
  return texts;
}

std::optional<QString> text(const QVariantMap& args, const QString& key) {
  const Value value = args.value(key);
  if (!isValueOfType(value, QMetaType::QString)) return std::nullopt;
  return value.toString();
}

// Runs `body(i)` for every i below `count`: the calling thread takes part, and helpers
// from `helpers` join when they get a thread. Returns when every index has been run.
// Helpers that start late find nothing left and leave, so a busy helper pool only makes
// the loop slower, never stuck.
void parallelFor(QThreadPool* helpers, int count, const std::function<void(int)>& body) {
  if (count <= 0) return;
  struct Loop {
    QAtomicInt next{0};
    QSemaphore finished;
    int count = 0;
    const std::function<void(int)>* body = nullptr;
    void work() {
      for (int i = next.fetchAndAddRelaxed(1); i < count; i = next.fetchAndAddRelaxed(1)) {
        (*body)(i);
        finished.release();
      }
    }
  };
  auto loop = std::make_shared<Loop>();
  loop->count = count;
  loop->body = &body;
  const int extra = std::min(count - 1, std::max(helpers->maxThreadCount() - 1, 0));
  for (int h = 0; h < extra; ++h) helpers->start([loop]() { loop->work(); });
  loop->work();
  loop->finished.acquire(count);
}

}  // namespace

MediaChannel::MediaChannel() : MediaChannel(media::defaultMediaServices()) {}

MediaChannel::MediaChannel(media::MediaServices services) : services_(std::move(services)) {
  pool_.setObjectName(QStringLiteral("com.harlowick.vellora.media"));
  fanOut_.setObjectName(QStringLiteral("com.harlowick.vellora.media.probe"));
  gated_.setObjectName(QStringLiteral("com.harlowick.vellora.media.decode"));
  gated_.setMaxThreadCount(kThumbnailGate);
}

MediaChannel::~MediaChannel() {
  gated_.waitForDone();
  pool_.waitForDone();
  fanOut_.waitForDone();
}

void MediaChannel::handle(const MethodCall& call, const MethodResult& result) {
  const QVariantMap args = isValueOfType(call.arguments, QMetaType::QVariantMap)
                               ? call.arguments.toMap()
                               : QVariantMap();
  const QString& method = call.method;

  if (method == QLatin1String("probe")) {
    const auto paths = textList(args, QStringLiteral("paths"));
    if (!paths) return replyArgs(result);
    if (!services_.probeFile && !services_.probeFiles) return result.notImplemented();
    probe(*paths, result);
    return;
  }

  if (method == QLatin1String("thumbnails")) {
    const auto path = text(args, QStringLiteral("path"));
    const Value sizesValue = args.value(QStringLiteral("sizes"));
    if (!path || !isValueOfType(sizesValue, QMetaType::QVariantList)) return replyArgs(result);
    QList<qint64> sizes;
    for (const Value& size : sizesValue.toList()) {
      if (!isInteger(size)) return replyArgs(result);
      sizes.append(size.toLongLong());
    }
    if (sizes.isEmpty()) return replyArgs(result);
    const Value videoValue = args.value(QStringLiteral("video"));
    const bool video = isValueOfType(videoValue, QMetaType::Bool) && videoValue.toBool();
    if (!services_.thumbnails) return result.notImplemented();
    runGated(
        [make = services_.thumbnails, p = *path, sizes, video]() { return make(p, sizes, video); },
        result);
    return;
  }

  if (method == QLatin1String("pixels")) {
    const auto path = text(args, QStringLiteral("path"));
    const Value maxPixel = args.value(QStringLiteral("maxPixel"));
    if (!path || !isInteger(maxPixel) || maxPixel.toLongLong() <= 0) return replyArgs(result);
    if (!services_.pixels) return result.notImplemented();
    runGated([make = services_.pixels, p = *path,
              side = maxPixel.toLongLong()]() { return make(p, side); },
             result);
    return;
  }

  if (method == QLatin1String("trash")) {
    const auto paths = textList(args, QStringLiteral("paths"));
    if (!paths) return replyArgs(result);
    pool_.start([paths = *paths, result]() {
      QVariantList entries;
      entries.reserve(paths.size());
      for (const std::optional<QString>& trashed : media::moveAllToTrash(paths)) {
        entries.append(trashed ? QVariant(*trashed) : QVariant());
      }
      replyOnMain(result, entries);
    });
    return;
  }

  if (method == QLatin1String("restore")) {
    const Value itemsValue = args.value(QStringLiteral("items"));
    if (!isValueOfType(itemsValue, QMetaType::QVariantList)) return replyArgs(result);
    // Each item keeps "from" and "to" only when they are texts; the work answers false for
    // an item that lacks either.
    std::vector<std::pair<std::optional<QString>, std::optional<QString>>> items;
    for (const Value& item : itemsValue.toList()) {
      if (!isValueOfType(item, QMetaType::QVariantMap)) return replyArgs(result);
      const QVariantMap map = item.toMap();
      items.emplace_back(text(map, QStringLiteral("from")), text(map, QStringLiteral("to")));
    }
    pool_.start([items = std::move(items), result]() {
      // Items without both texts are not asked for; they answer false in their place.
      std::vector<std::pair<QString, QString>> asked;
      for (const auto& [from, to] : items) {
        if (from && to) asked.emplace_back(*from, *to);
      }
      const std::vector<bool> back = media::restoreAllFromTrash(asked);
      QVariantList entries;
      entries.reserve(static_cast<qsizetype>(items.size()));
      std::size_t next = 0;
      for (const auto& [from, to] : items) entries.append(from && to && back[next++]);
      replyOnMain(result, entries);
    });
    return;
  }

  if (method == QLatin1String("reveal")) {
    const auto paths = textList(args, QStringLiteral("paths"));
    if (!paths || paths->isEmpty()) return result.success(false);
    reveal(*paths);
    return result.success(true);
  }

  if (method == QLatin1String("freeSpace")) {
    const auto path = text(args, QStringLiteral("path"));
    const std::optional<qint64> bytes = path ? media::freeSpace(*path) : std::nullopt;
    return result.success(bytes ? QVariant(*bytes) : QVariant());
  }

  result.notImplemented();
}

void MediaChannel::probe(const QStringList& paths, const MethodResult& result) {
  if (services_.probeFiles) {
    probeInChunks(paths, result);
    return;
  }
  pool_.start([probeFile = services_.probeFile, helpers = &fanOut_, paths, result]() {
    QVariantList maps(paths.size());
    QMutex store;
    parallelFor(helpers, static_cast<int>(paths.size()), [&](int i) {
      QVariant map;
      try {
        map = probeFile(paths.at(i));
      } catch (...) {
        // One unreadable file must not cost the others their answers.
      }
      if (map.isNull()) return;
      QMutexLocker lock(&store);
      maps[i] = std::move(map);
    });
    replyOnMain(result, maps);
  });
}

void MediaChannel::probeInChunks(const QStringList& paths, const MethodResult& result) {
  pool_.start([probeFiles = services_.probeFiles, helpers = &fanOut_, paths, result]() {
    // A few chunks per thread: few enough that each costs one message, enough that a thread
    // left with slow files does not hold the whole call up.
    const qsizetype threads = helpers->maxThreadCount() + 1;
    const qsizetype chunks = std::min(paths.size(), threads * kProbeChunksPerThread);
    QVariantList maps(paths.size());
    QMutex store;
    parallelFor(helpers, static_cast<int>(chunks), [&](int c) {
      const qsizetype from = paths.size() * c / chunks;
      const qsizetype to = paths.size() * (c + 1) / chunks;
      QVariantList found;
      try {
        found = probeFiles(paths.mid(from, to - from));
      } catch (...) {
        // The chunk's files answer null; the other chunks still answer.
      }
      if (found.size() != to - from) return;
      QMutexLocker lock(&store);
      for (qsizetype i = from; i < to; ++i) maps[i] = std::move(found[i - from]);
    });
    replyOnMain(result, maps);
  });
}

void MediaChannel::runGated(std::function<QVariant()> job, const MethodResult& result) {
  gated_.start([job = std::move(job), result]() {
    QVariant reply;
    try {
      reply = job();
    } catch (...) {
      reply = QVariant();
    }
    replyOnMain(result, reply);
  });
}

void MediaChannel::reveal(const QStringList& paths) {
  media::revealInFileManager(paths, services_.openFolder);
}

}  // namespace vellora::host
