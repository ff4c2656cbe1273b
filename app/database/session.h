#pragma once

#include "app/database/errors.h"
#include "app/database/integrity.h"
#include "app/database/result_rows.h"
#include "app/database/sql_value.h"
#include "app/database/table_info.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vellora::database {

class SchemaEditor;

using TableSet = QSet<QString>;

// The current row of a running query (Session::forEachRow), read in place by column index.
class RowCursor {
 public:
  explicit RowCursor(sqlite3_stmt* stmt) : stmt_(stmt) {}
  bool isNull(int column) const;
  qint64 integer(int column) const;
  QString text(int column) const;
  // Valid until the cursor moves on.
  std::string_view utf8(int column) const;

 private:
  sqlite3_stmt* stmt_;
};
using Params = std::vector<DbValue>;
// Receives the text of every statement SQLite starts (triggers' statements as "-- ...").
using TraceHook = std::function<void(const QString& sql)>;

enum class InsertMode { insert, insertOrReplace, insertOrIgnore };

// An entity of a schema: a table (by its description) or an index (by its statement).
struct SchemaEntity {
  const TableInfo* table = nullptr;
  IndexInfo index;
};

// What a database is: its name (the file is "<folder>/<name>.sqlite"), its schema and how it
// reaches its current version.
struct DatabaseSpec {
  QString name;
  int schemaVersion = 1;
  // Yields the folder of the file; runs on the SQL worker at open and may throw
  // DatabaseException (for example "Unable to get application support directory").
  std::function<QString()> folder;
  // Created in this order on a new file.
  std::vector<SchemaEntity> entities;
  // Brings a file from a stored version (`from`, never 0) to the current one; every step
  // must be harmless when run again.
  std::function<void(SchemaEditor& editor, int from)> upgrade;
  // How long a statement waits for another connection's lock before failing.
  int busyTimeoutMs = 30000;
};

// The connection to one database file, used on its SQL worker thread only. Statements take
// their values as bound parameters ("?" in order); SQL text must come from constants.
//
// Writes announce the tables they changed: inside a transaction when it commits, otherwise
// when the statement ran. The worker hands the announcements to every client after each
// unit of work, and the watched queries that read those tables run again.
class Session {
 public:
  explicit Session(std::shared_ptr<const DatabaseSpec> spec);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the file and brings its schema to the current version when that has not happened
  // yet; throws the open's error otherwise (and tries again on the next call).
  void ensureOpen();
  bool isOpen() const { return db_ != nullptr; }
  void close();
  const DatabaseSpec& spec() const { return *spec_; }

  // --- Plain statements.
  // Runs a statement and answers the number of rows it changed. When it changed any, the
  // tables in `writes` are announced.
  qint64 execute(std::string_view sql, const Params& params = {}, const TableSet& writes = {});
  Rows select(std::string_view sql, const Params& params = {});
  // Runs a query and hands each row to `onRow` while it is current, copying nothing: for
  // reads of many rows that keep only part of each. `onRow` must not run statements.
  void forEachRow(std::string_view sql, const Params& params,
                  const std::function<void(const RowCursor&)>& onRow);
  // The first column of the first row, or none when there is no row.
  std::optional<DbValue> selectValue(std::string_view sql, const Params& params = {});
  template <typename Row>
  std::vector<Row> selectRows(std::string_view sql, const Params& params = {}) {
    const Rows rows = select(sql, params);
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const ResultRow r : rows) out.push_back(Row::fromRow(r));
    return out;
  }

  // --- Typed writes. Each checks its companion or row first (InvalidDataException before
  // any SQL) and announces its table when a row changed.
  // INSERT of the present columns; answers the new row id.
  template <typename Companion>
  qint64 insert(const Companion& companion, InsertMode mode = InsertMode::insert) {
    checkCompanionIntegrity(companion, WriteKind::insert);
    return insertColumns(Companion::table(), companion.toColumns(), mode);
  }
  // INSERT of every non-null field of a whole row.
  template <typename Row>
  qint64 insertRow(const Row& row, InsertMode mode = InsertMode::insert) {
    checkRowIntegrity(row);
    return insertColumns(Row::table(), row.toColumns(), mode);
  }
  // INSERT that, on a conflict of the primary key, gives the existing row every written
  // value (through the "excluded" row).
  template <typename Companion>
  qint64 upsert(const Companion& companion) {
    checkCompanionIntegrity(companion, WriteKind::insert);
    return upsertColumns(Companion::table(), companion.toColumns());
  }
  template <typename Row>
  qint64 upsertRow(const Row& row) {
    checkRowIntegrity(row);
    return upsertColumns(Row::table(), row.toColumns());
  }
  // UPDATE ... SET the present fields WHERE `where` (with its own parameters after them).
  // No present field: no statement runs and the answer is 0.
  template <typename Companion>
  qint64 update(const Companion& companion, std::string_view where, const Params& whereParams) {
    checkCompanionIntegrity(companion, WriteKind::update);
    return updateColumns(Companion::table(), companion.toColumns(), where, whereParams);
  }

  // --- Transactions. "BEGIN IMMEDIATE", the body, "COMMIT TRANSACTION"; when the body
  // throws, "ROLLBACK TRANSACTION" and the exception goes on. Inside a transaction already,
  // the body joins it (and its failure fails the outer one).
  template <typename F>
  auto transaction(F&& body) -> std::invoke_result_t<F&> {
    if (depth_ > 0) return body();
    begin();
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        body();
        commit();
      } else {
        auto result = body();
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }
  bool inTransaction() const { return depth_ > 0; }

  // Marks tables as written (for statements whose effect the layer cannot see).
  void announce(const TableSet& tables);
  // Hands the announced tables of committed work to `announcer` and forgets them.
  void flushAnnouncements();
  void setAnnouncer(std::function<void(const TableSet&)> announcer) {
    announcer_ = std::move(announcer);
  }

  void setTraceHook(TraceHook hook);

 private:
  void endStep(sqlite3_stmt* stmt, int rc);
  struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    std::shared_ptr<const QStringList> columns;
  };
  struct WriteKey {
    const TableInfo* table;
    std::uint64_t mask;
    int kind;
    bool operator==(const WriteKey&) const = default;
  };
  struct WriteKeyHash {
    size_t operator()(const WriteKey& k) const noexcept {
      return std::hash<const void*>()(k.table) ^ (k.mask * 0x9e3779b97f4a7c15ull) ^ size_t(k.kind);
    }
  };

  void open();
  void migrate();
  void begin();
  void commit();
  void rollback();
  Prepared& prepare(std::string_view sql);
  Prepared& prepareWrite(const WriteKey& key, const std::function<std::string()>& build);
  // Binds values from index `first` (1-based) on; answers the next index.
  int bind(sqlite3_stmt* stmt, int first, const std::vector<DbValue>& values);
  qint64 runWrite(sqlite3_stmt* stmt);
  [[noreturn]] void fail(int code);
  void written(const QString& table);

  qint64 insertColumns(const TableInfo& table, const ColumnValues& values, InsertMode mode);
  qint64 upsertColumns(const TableInfo& table, const ColumnValues& values);
  qint64 updateColumns(const TableInfo& table, const ColumnValues& values, std::string_view where,
                       const Params& whereParams);

  std::shared_ptr<const DatabaseSpec> spec_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Prepared> statements_;
  std::unordered_map<WriteKey, Prepared, WriteKeyHash> writes_;
  int depth_ = 0;
  TableSet pending_;    // written inside the open transaction
  TableSet committed_;  // written and committed, not yet announced
  std::function<void(const TableSet&)> announcer_;
  TraceHook trace_;
};

// What a migration step may do with the file: create tables and indexes, run statements
// and queries. Its statements announce nothing.
class SchemaEditor {
 public:
  explicit SchemaEditor(Session& session) : session_(session) {}
  void createTable(const TableInfo& table);
  void createTable(const TableHandle& table) { createTable(table.info()); }
  // Skipped when the file already holds an index of that name: a file whose stored version
  // was lost (zeroed) keeps its tables and indexes, and the create step runs over them.
  void createIndex(const IndexInfo& index);
  void execute(std::string_view sql);
  Rows query(std::string_view sql);

 private:
  Session& session_;
};

// Adds `column` (its current definition) to an existing table that lacks it; does nothing
// when the table already has a column of that name.
void addColumnIfMissing(SchemaEditor& editor, const TableInfo& table, const ColumnInfo& column);
void addColumnIfMissing(SchemaEditor& editor, const TableInfo& table, const QString& column);

// "?, ?, ?" for n values.
std::string placeholders(std::size_t n);

}  // namespace vellora::database
