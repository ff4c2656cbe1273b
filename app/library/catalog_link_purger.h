#pragma once

#include "app/database/catalog_store.h"

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace vellora::library {

// Removes what the catalog's collections hold of library items that are gone: their
// favourite, hidden and album-member rows and the album covers that name them.
//
// Built with the catalog store, which must outlive it. UI thread only.
class CatalogLinkPurger {
 public:
  explicit CatalogLinkPurger(database::CatalogStore& catalog) : catalog_(catalog) {}
  CatalogLinkPurger(const CatalogLinkPurger&) = delete;
  CatalogLinkPurger& operator=(const CatalogLinkPurger&) = delete;

  // Completes when the links are gone; the database's errors reach the caller.
  QCoro::Task<> purgeCatalogLinksFor(QStringList itemIds);

 private:
  database::CatalogStore& catalog_;
};

}  // namespace vellora::library
