#include "app/library/departure_recorder.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/database/library_index_dao.h"

#include <QHash>

#include <optional>

using namespace Qt::StringLiterals;

namespace vellora::library {
namespace {

// Content id to size in first-seen order; a later entry for the same content replaces the
// size (and the item) but keeps the place.
struct ContentMap {
  database::ContentSizes sizes;
  database::ContentItems items;
  QHash<QString, qsizetype> places;

  void put(const QString& contentId, qint64 size, const std::optional<QString>& itemId) {
    const auto found = places.constFind(contentId);
    if (found == places.constEnd()) {
      places.insert(contentId, qsizetype(sizes.size()));
      sizes.emplace_back(contentId, size);
    } else {
      sizes[std::size_t(found.value())].second = size;
    }
    if (itemId) items.insert(contentId, *itemId);
  }
  bool empty() const { return sizes.empty(); }
};

}  // namespace

DepartureRecorder::DepartureRecorder(database::LibraryIndexDatabase& db,
                                     database::CatalogStore& catalog, const core::Clock& clock)
    : db_(db), catalog_(catalog), clock_(clock) {}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

namespace {

// Runs a step to its end; a failure is logged as `message` and the error's type, never thrown.
QCoro::Task<> logFailure(QCoro::Task<> step, QString message) {
  try {
    co_await std::move(step);
  } catch (...) {
    core::logLine(u"biblioteca", message + core::errorTypeName(std::current_exception()));
  }
}

}  // namespace

QCoro::Task<> DepartureRecorder::noteDepartures(QStringList itemIds) {
  if (itemIds.isEmpty()) co_return;
  auto step = logFailure(recordDepartures(itemIds), u"a saída de arquivos não foi anotada: "_s);
  co_await std::move(step);
}

QCoro::Task<> DepartureRecorder::dropFingerprints(QStringList itemIds) {
  if (itemIds.isEmpty()) co_return;
  auto step = logFailure(forgetFingerprints(itemIds), u"a impressão não saiu: "_s);
  co_await std::move(step);
}

QCoro::Task<> DepartureRecorder::noteChanges(QStringList itemIds) {
  if (itemIds.isEmpty()) co_return;
  auto step = logFailure(recordChanges(itemIds), u"a mudança de arquivos não foi anotada: "_s);
  co_await std::move(step);
}

QCoro::Task<> DepartureRecorder::recordDepartures(QStringList itemIds) {
  ContentMap departed;
  for (const QString& id : itemIds) {
    auto lookup = catalog_.cloud.queryFingerprint(id);
    const std::optional<database::MediaFingerprint> fingerprint = co_await std::move(lookup);
    if (fingerprint) departed.put(fingerprint->contentId, fingerprint->size, std::nullopt);
  }
  if (!departed.empty()) {
    database::LibraryIndexDao dao(db_);
    auto recording = dao.recordDepartures(departed.sizes, clock_.now().toUTC());
    co_await std::move(recording);
  }
  auto forgetting = forgetFingerprints(itemIds);
  co_await std::move(forgetting);
}

QCoro::Task<> DepartureRecorder::forgetFingerprints(QStringList itemIds) {
  database::LibraryIndexDao dao(db_);
  auto unlinking = dao.clearDepartureAssetLinks(itemIds);
  co_await std::move(unlinking);
  auto deleting = catalog_.cloud.deleteFingerprints(itemIds);
  co_await std::move(deleting);
}

QCoro::Task<> DepartureRecorder::recordChanges(QStringList itemIds) {
  ContentMap previous;
  QStringList fingerprinted;
  for (const QString& id : itemIds) {
    auto lookup = catalog_.cloud.queryFingerprint(id);
    const std::optional<database::MediaFingerprint> fingerprint = co_await std::move(lookup);
    if (!fingerprint) continue;
    previous.put(fingerprint->contentId, fingerprint->size, id);
    fingerprinted << id;
  }
  if (previous.empty()) co_return;
  database::LibraryIndexDao dao(db_);
  auto recording = dao.recordDepartures(previous.sizes, clock_.now().toUTC(), previous.items);
  co_await std::move(recording);
  // Every changed item that had a fingerprint loses it, also one whose old content another
  // changed item shared: its fingerprint is just as stale.
  auto deleting = catalog_.cloud.deleteFingerprints(fingerprinted);
  co_await std::move(deleting);
}

}  // namespace vellora::library
