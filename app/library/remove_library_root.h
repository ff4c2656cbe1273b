#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace vellora::library {

class CatalogLinkPurger;
class LibraryIndex;
class LibraryService;

// Takes a root out of the library: the service removes it and its rows, the index lets its
// items go at once, and the catalog forgets their favourites, hidden marks, album memberships
// and covers. Holds the three, which must outlive it. UI thread only.
class RemoveLibraryRoot {
 public:
  RemoveLibraryRoot(LibraryService& service, LibraryIndex& index, CatalogLinkPurger& purger)
      : service_(service), index_(index), purger_(purger) {}
  RemoveLibraryRoot(const RemoveLibraryRoot&) = delete;
  RemoveLibraryRoot& operator=(const RemoveLibraryRoot&) = delete;

  // The number of items that left with the root. Errors reach the caller.
  QCoro::Task<int> call(QString rootId);

 private:
  LibraryService& service_;
  LibraryIndex& index_;
  CatalogLinkPurger& purger_;
};

}  // namespace vellora::library
