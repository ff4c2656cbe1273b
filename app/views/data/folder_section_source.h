#pragma once

#include "app/library/index_item_list.h"
#include "app/library/media_entry.h"
#include "app/views/data/feed.h"
#include "app/views/data/section_sources.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::library {
class LibraryService;
}

namespace vellora::views {

class FavoriteKeysSource;
class HiddenKeysSource;
class LocalListing;

// Reads a folder's items from the library index database, a range at a time.
class FolderItemsReader {
 public:
  static constexpr int kPageSize = 1000;

  explicit FolderItemsReader(library::LibraryService& library) : library_(library) {}
  virtual ~FolderItemsReader() = default;
  // The items of the folder key from position `from` to `to` (exclusive), in the order of
  // their paths. A page that starts where the last page read of that folder ended reads on
  // from that page's last path instead of counting off `from` rows again: reading a folder
  // page by page costs in proportion to its size, and a row written meanwhile shifts no row
  // of the later pages. The reader must outlive the read.
  virtual QCoro::Task<std::vector<library::MediaEntry>> readPage(QString folderId, int from,
                                                                 int to) const;

 private:
  // Where the last page read of a folder ended: its end position and last path.
  struct PageEnd {
    int position = 0;
    QString lastPath;
  };

  library::LibraryService& library_;
  mutable QMutex pageEndsMutex_;
  mutable QHash<QString, PageEnd> pageEnds_;  // by folder key
};

// A folder's items, and whether the listing they were read for had fully loaded.
struct FolderListing {
  library::IndexItemList items;
  bool loaded = false;
};

// The folder's items, read again for every new value of the library listing: pages of 1,000
// until one comes back shorter, repeats of a key dropped, newest first. One read at a time;
// values that come during a read make one more read after it. A failed read reaches the
// listener and the feed goes on with the next value. The reader, the listing and the pool
// must outlive the feed.
Feed<FolderListing> watchFolderItems(const FolderItemsReader& reader, const LocalListing& listing,
                                     QString folderId,
                                     QThreadPool* pool = QThreadPool::globalInstance());

// A folder section: its items that are not hidden, the favourite keys and the listing's
// loaded flag. Only library items are in a folder. Built per lookup; its collaborators must
// outlive its feeds.
class FolderSectionSource {
 public:
  FolderSectionSource(const FolderItemsReader& reader, const LocalListing& listing,
                      const FavoriteKeysSource& favorites, const HiddenKeysSource& hidden,
                      QThreadPool* pool = QThreadPool::globalInstance())
      : reader_(reader), listing_(listing), favorites_(favorites), hidden_(hidden), pool_(pool) {}
  Feed<SectionContents> watch(QString folderId) const;

 private:
  const FolderItemsReader& reader_;
  const LocalListing& listing_;
  const FavoriteKeysSource& favorites_;
  const HiddenKeysSource& hidden_;
  QThreadPool* pool_;
};

}  // namespace vellora::views
