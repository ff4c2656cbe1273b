// The combined listing of 1,000,000 library items (every one hashed) and 20,000 cloud records
// (half of them held by library items, half cloud-only), merged on a pool thread, next to a
// plain merge of the same two sorted vectors (target: within 2 x). Also the merge of a listing
// that already carries the right content ids and origins (the next merge after the first).
//
// Usage: backup_listing_bench [items] [records]

#include "app/backup/listing/combined_listing.h"
#include "app/core/worker.h"
#include "bench/support/bench_support.h"
#include "tests/app/views/data/timeline_fixture.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdio>
#include <ctime>

using namespace vellora;
using namespace vellora::testing;
using vellora::bench::msOf;

namespace {

// CPU time of the calling thread: on a busy machine the wall clock also counts the time the
// threads wait for a core.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Both lists newest first: each step copies the later head.
std::vector<library::MediaEntry> plainMerge(const std::vector<library::MediaEntry>& a,
                                            const std::vector<library::MediaEntry>& b) {
  std::vector<library::MediaEntry> out;
  out.reserve(a.size() + b.size());
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() || j != b.end()) {
    if (j == b.end() || (i != a.end() && library::MediaEntry::compareNewestFirst(*i, *j) <= 0)) {
      out.push_back(*i++);
    } else {
      out.push_back(*j++);
    }
  }
  return out;
}

library::LibraryIndexState mergeOnPool(bool loaded, const views::PresentMedia& records,
                                       const views::ContentIdByKey& ids,
                                       const library::LibraryIndexState& local, double& cpuMs) {
  std::optional<library::LibraryIndexState> result;
  auto task = [&]() -> QCoro::Task<> {
    auto merging = core::runIn(QThreadPool::globalInstance(), [&] {
      const double start = threadCpuMs();
      library::LibraryIndexState out = backup::mergeLocalAndCloud(loaded, records, ids, local);
      cpuMs = threadCpuMs() - start;
      return out;
    });
    library::LibraryIndexState merged = co_await std::move(merging);
    result = std::move(merged);
  };
  auto running = task();
  bench::spinUntilDone([&] { return result.has_value(); }, 600'000);
  return *result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 items = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1'000'000;
  const qint64 recordCount = argc > 2 ? QByteArray(argv[2]).toLongLong() : 20'000;

  std::vector<library::MediaEntry> localItems;
  localItems.reserve(std::size_t(items));
  QHash<QString, QString> ids;
  ids.reserve(items);
  for (qint64 n = 0; n < items; ++n) {
    localItems.push_back(localItem(n));
    ids.insert(localKey(n), contentIdOf(n));
  }
  auto records = std::make_shared<std::vector<database::CatalogMediaEntry>>();
  std::vector<library::MediaEntry> cloudItems;
  const qint64 step = std::max<qint64>(1, items / recordCount);
  for (qint64 r = 0; r < recordCount; ++r) {
    const bool held = r % 2 == 0;
    const qint64 n = r * step;
    const QString id = held ? contentIdOf(n) : contentIdOf(items + r);
    database::CatalogMedia media;
    media.takenAt = kBaseMs - n * 60'000 - (held ? 0 : 30'000);
    media.width = 100;
    media.height = 100;
    media.name = QStringLiteral("cloud-%1.jpg").arg(r);
    media.mime = QStringLiteral("image/jpeg");
    records->push_back({id, media, QStringLiteral("1700000000000-0000-x"), false, {}});
    if (!held) cloudItems.push_back(backup::cloudEntry(id, media));
  }
  library::sortNewestFirst(cloudItems);
  const library::LibraryIndexState local = listing(localItems);
  const views::PresentMedia present = records;
  const views::ContentIdByKey contentIds = std::make_shared<const views::ContentIdIndex>(ids);

  std::vector<library::MediaEntry> plain;
  double plainCpuMs = threadCpuMs();
  const double plainMs = msOf([&] { plain = plainMerge(localItems, cloudItems); });
  plainCpuMs = threadCpuMs() - plainCpuMs;
  library::LibraryIndexState merged;
  double mergeCpuMs = 0;
  const double mergeMs =
      msOf([&] { merged = mergeOnPool(true, present, contentIds, local, mergeCpuMs); });
  library::LibraryIndexState again;
  double againCpuMs = 0;
  const double againMs =
      msOf([&] { again = mergeOnPool(true, present, contentIds, merged, againCpuMs); });

  std::printf("items %lld, records %lld, merged %zu (plain %zu)\n", items, recordCount,
              merged.items().size(), plain.size());
  std::printf("plain merge of two sorted vectors: %.1f ms (cpu %.1f ms)\n", plainMs, plainCpuMs);
  std::printf("mergeLocalAndCloud on a pool thread: %.1f ms (%.2f x); cpu %.1f ms (%.2f x)\n",
              mergeMs, mergeMs / plainMs, mergeCpuMs, mergeCpuMs / plainCpuMs);
  std::printf("again over its own result: %.1f ms (%.2f x); cpu %.1f ms (%.2f x)\n", againMs,
              againMs / plainMs, againCpuMs, againCpuMs / plainCpuMs);
  return merged.items().size() == plain.size() ? 0 : 1;
}
