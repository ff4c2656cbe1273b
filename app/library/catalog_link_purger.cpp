/*
 * Passes the item ids on to the media-key purge and awaits its completion.
 */
#include "app/library/catalog_link_purger.h"

namespace vellora::library {

QCoro::Task<> CatalogLinkPurger::purgeCatalogLinksFor(QStringList itemIds) {
  auto purging = catalog_.mediaKeys.purgeCatalogLinks(std::move(itemIds));
  co_await std::move(purging);
}

}  // namespace vellora::library
