/*
 * Guards the catalog behind two checks: unless access is authorized nothing runs, and an empty
 * index leads only to a count and a log line. Otherwise the catalog gets a test that says which
 * keys still have an item.
 */
#include "app/library/library_link_cleanup.h"

#include "app/core/log.h"

#include <algorithm>

namespace vellora::library {

QCoro::Task<> LibraryLinkCleanup::call(LibraryIndexState live, MediaAccess access) {
  if (access != MediaAccess::authorized) co_return;
  if (live.items().empty()) {
    auto reading = catalog_.mediaKeys.referencedMediaKeys();
    const QStringList linked = co_await std::move(reading);
    // Only "f:" keys are counted: "f:1", "f:2" and "x:3" give 2.
    const qsizetype local = std::count_if(linked.begin(), linked.end(),
                                          [](const QString& key) { return key.startsWith(u"f:"); });
    if (local > 0) {
      core::logLine(u"índice",
                    QStringLiteral("o índice veio vazio; os vínculos de %1 itens no catálogo ficam")
                        .arg(local));
    }
    co_return;
  }
  // Asked on the catalog's worker: the state is immutable and its lookups safe to build there.
  auto pruning = catalog_.mediaKeys.pruneCatalogLinks(
      [live = std::move(live)](const QString& key) { return live.byKey().contains(key); });
  co_await std::move(pruning);
}

}  // namespace vellora::library
