#pragma once

// A real library index (folder rows and item rows written straight into a fresh database)
// behind the inspector's library access, English texts, and fakes for the cloud side.

#include "app/database/library_index_dao.h"
#include "app/views/inspector/inspector_cloud.h"
#include "app/views/inspector/inspector_library.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"

#include <QHash>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <memory>

namespace vellora::views::testing {

using vellora::testing::await;

inline QString itemKey(int n) {
  return u"f:"_qs + QStringLiteral("%1").arg(n, 32, 16, QChar(u'0'));
}

// Cloud records made of a plain map.
class MapRecords final : public CloudMediaRecords {
 public:
  QHash<QString, database::CatalogMedia> media;
  void add(const QString& contentId, qint64 size, std::optional<qint64> pairSize = {}) {
    database::CatalogMedia record;
    record.size = size;
    record.pairSize = pairSize;
    media.insert(contentId, record);
  }
  std::optional<database::CatalogMedia> mediaByContentId(const QString& id) const override {
    const auto found = media.constFind(id);
    if (found == media.constEnd()) return std::nullopt;
    return *found;
  }
};

// The library with roots and items written as rows.
struct LibraryRows {
  vellora::testing::LibraryRig rig;
  database::LibraryIndexDao dao{rig.libraryDb};
  IndexInspectorLibrary library{rig.locator, rig.libraryDb};
  QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);

  void addRoot(const QString& id, const QString& name, bool available = true) {
    await(dao.insertFolder(
        database::LibraryFolderModelCompanion::insert(id, u"/media/"_qs + name, name, t0, 0)));
    if (!available) exec("UPDATE library_folder_model SET available = 0 WHERE id = '" + id + "'");
  }
  database::LibraryItemRow row(int n, const QString& root, const QString& relPath, qint64 size) {
    return database::testing::imageRow(itemKey(n), root, relPath, t0, size);
  }
  void add(std::vector<database::LibraryItemRow> rows) {
    await(dao.insertLibraryItems(std::move(rows)));
  }
  void exec(const QString& sql) {
    await(rig.libraryDb.run([sql](database::Session& s) { s.execute(sql.toStdString()); }));
  }
};

// Sends the database's statements to `log` while it lives. The hook is removed when it goes:
// it must not outlive the log, and the database's worker may run on after the test.
class TracedStatements {
 public:
  TracedStatements(database::LibraryIndexDatabase& db, database::testing::StatementLog& log)
      : db_(db) {
    await(db_.setTraceHook(log.hook()));
  }
  ~TracedStatements() { await(db_.setTraceHook({})); }
  TracedStatements(const TracedStatements&) = delete;
  TracedStatements& operator=(const TracedStatements&) = delete;

 private:
  database::LibraryIndexDatabase& db_;
};

// A library whose answers wait until the test lets them through, in any order.
class GatedLibrary final : public InspectorLibrary {
 public:
  struct Pending {
    QString what;
    std::optional<qint64> bytes;
    std::optional<std::optional<LibraryItemInfo>> info;
    std::coroutine_handle<> waiter;
  };
  std::deque<std::shared_ptr<Pending>> pending;
  QStringList calls;
  QHash<QString, LibraryItemInfo> infos;
  QHash<QString, qint64> sizes;

  QCoro::Task<std::optional<LibraryItemInfo>> loadItemInfo(QString key) override {
    auto p = park(u"info "_qs + key);
    Gate gate{p};  // named: GCC 12 can destroy a temporary awaited object twice
    co_await gate;
    co_return std::optional<LibraryItemInfo>(*p->info);
  }
  QCoro::Task<qint64> sizeOfKeys(QSet<QString> set) override {
    QStringList keys = set.values();
    keys.sort();
    auto p = park(u"sizes "_qs + keys.join(u','));
    Gate gate{p};  // named: GCC 12 can destroy a temporary awaited object twice
    co_await gate;
    co_return *p->bytes;
  }
  QCoro::Task<qint64> sectionSize(std::optional<QString> scope) override {
    auto p = park(u"section "_qs + scope.value_or(u"all"_qs));
    Gate gate{p};  // named: GCC 12 can destroy a temporary awaited object twice
    co_await gate;
    co_return *p->bytes;
  }

  // Answers the oldest pending call whose text starts with `what`.
  void answer(const QString& what) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      auto p = *it;
      if (!p->what.startsWith(what)) continue;
      pending.erase(it);
      if (p->what.startsWith(u"info ")) {
        const QString key = p->what.mid(5);
        p->info = infos.contains(key) ? std::optional(infos.value(key)) : std::nullopt;
      } else {
        qint64 total = 0;
        for (const QString& key : p->what.section(u' ', 1).split(u',')) total += sizes.value(key);
        p->bytes = total;
      }
      if (auto handle = std::exchange(p->waiter, {})) handle.resume();
      return;
    }
    ADD_FAILURE() << "nothing pending for " << what.toStdString();
  }

 private:
  struct Gate {
    std::shared_ptr<Pending> p;
    bool await_ready() const { return p->bytes || p->info; }
    void await_suspend(std::coroutine_handle<> handle) { p->waiter = handle; }
    void await_resume() const {}
  };
  std::shared_ptr<Pending> park(QString what) {
    calls << what;
    auto p = std::make_shared<Pending>();
    p->what = std::move(what);
    pending.push_back(p);
    return p;
  }
};

}  // namespace vellora::views::testing
