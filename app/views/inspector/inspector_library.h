#pragma once

#include "app/core/value.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <tuple>

namespace vellora::database {
class LibraryIndexDatabase;
class Session;
}  // namespace vellora::database

namespace vellora::library {
class LibraryLocator;
}

namespace vellora::views {

class CloudMediaRecords;

// What the inspector shows of a library item's row and root.
struct LibraryItemInfo {
  QString key = {};
  QString rootId = {};
  QString rootName = {};
  QString absolutePath = {};
  QString relativePath = {};  // "/"-separated, inside the root
  qint64 size = 0;
  QDateTime takenAt = {};
  std::optional<int> tzOffsetMin = std::nullopt;
  bool available = false;  // the root is available and the file was not found missing
  std::optional<QString> pairPath = std::nullopt;
  auto fields() const {
    return std::tie(key, rootId, rootName, absolutePath, relativePath, size, takenAt, tzOffsetMin,
                    available, pairPath);
  }
  VELLORA_VALUE(LibraryItemInfo)
};

// The relative path up to its last "/"; "" when it has none.
QString pathDirectory(const LibraryItemInfo& info);

// The library index as the inspector and the status bar read it: one item's info and the size
// sums. Every task runs its SQL on the database's worker; errors reach the caller. UI thread.
class InspectorLibrary {
 public:
  virtual ~InspectorLibrary() = default;
  // None for a key that does not resolve (not "f:", no row, no known root).
  virtual QCoro::Task<std::optional<LibraryItemInfo>> loadItemInfo(QString key) = 0;
  // The sizes of the rows of the local item keys ("f:") among these, 500 to a query; other
  // keys add 0. The set is shared, not copied: a selection of any size costs the caller
  // nothing.
  virtual QCoro::Task<qint64> sizeOfKeys(QSet<QString> keys) = 0;
  // Every item's size, or a folder key's ("root id" or "root id/relative folder").
  virtual QCoro::Task<qint64> sectionSize(std::optional<QString> folderKey) = 0;
};

// Over the app's locator and library database, which must outlive it.
class IndexInspectorLibrary final : public InspectorLibrary {
 public:
  IndexInspectorLibrary(library::LibraryLocator& locator, database::LibraryIndexDatabase& db)
      : locator_(locator), db_(db) {}
  QCoro::Task<std::optional<LibraryItemInfo>> loadItemInfo(QString key) override;
  QCoro::Task<qint64> sizeOfKeys(QSet<QString> keys) override;
  QCoro::Task<qint64> sectionSize(std::optional<QString> folderKey) override;

 private:
  library::LibraryLocator& locator_;
  database::LibraryIndexDatabase& db_;
};

// The sizes of the local keys ("f:") among `keys`, sorted first so that each query reads
// neighbouring pages of the id index, 500 ids to a query. On the database's worker.
qint64 sumLocalKeyBytes(database::Session& session, const QSet<QString>& keys);

// The total size of a selection: the library's sizes of its "f:" keys plus, with `records`,
// the cloud size of every key (0 where none). Errors reach the caller.
QCoro::Task<qint64> selectionBytes(InspectorLibrary& library, const CloudMediaRecords* records,
                                   QSet<QString> keys);

}  // namespace vellora::views
