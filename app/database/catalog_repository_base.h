#pragma once

#include "app/database/catalog_database.h"
#include "app/database/catalog_records.h"

namespace vellora::database {

// What every part of the catalog store holds: the catalog database, which belongs to the
// app and must outlive the store. No part keeps state or a cache of its own.
//
// Every operation is asynchronous: call it from the app's event loop and await the task; it
// completes when the database has answered, with the database's error unchanged. Writes
// announce the tables they changed (watched queries over them run again after the
// transaction commits). Multi-statement operations run in one transaction and either take
// full effect or none. Item keys are "f:<32 hex>" (library items) or "c:<content id>"
// (cloud-only items); every IN list holds at most 500 keys.
class CatalogRepositoryBase {
 public:
  explicit CatalogRepositoryBase(CatalogDatabase& db) : db_(db) {}
  CatalogRepositoryBase(const CatalogRepositoryBase&) = delete;
  CatalogRepositoryBase& operator=(const CatalogRepositoryBase&) = delete;
  CatalogDatabase& database() const { return db_; }

 protected:
  CatalogDatabase& db_;
};

}  // namespace vellora::database
