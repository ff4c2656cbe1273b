/*
 * Runs SQL on one SQLite connection: opens and migrates the file, caches prepared statements,
 * binds values, reads rows and collects the names of changed tables. ensureOpen() has to come
 * first, because preparing a statement without an open connection throws. Reads and free-form SQL
 * use a cache keyed by text, while inserts and upserts use one keyed by table, column mask and
 * mode. Changed tables wait in pending_ during a transaction, move to committed_ on commit, and
 * reach the announcer when flushAnnouncements() runs. SchemaEditor is a thin layer over the same
 * session for schema steps.
 */
#include "app/database/session.h"

#include <QDir>
#include <QMutex>

#include <sqlite3.h>

namespace vellora::database {
namespace {

// The statement cache keeps IN-lists of every length it meets; past this many it starts over.
constexpr std::size_t kStatementCacheLimit = 256;

// SQLite's temporary files go to the platform's temporary folder. The pointer is global to
// SQLite and must be set before connections use it, so it is set once per process, by the
// first open.
void configureTemporaryDirectory() {
  // Sessions on different threads may open at the same moment, so check and assignment share one
  // lock. A throw leaves done false, and the next open tries again.
  static QMutex mutex;
  static bool done = false;
  QMutexLocker lock(&mutex);
  if (done) return;
  const QString temp = QDir::tempPath();
  if (temp.isEmpty() || !QDir(temp).exists()) {
    throw DatabaseException(QStringLiteral("Unable to get temporary directory"));
  }
  // SQLite requires this string to come from its own allocator, hence sqlite3_mprintf; it has to
  // stay allocated for as long as SQLite may use it.
  sqlite3_temp_directory =
      sqlite3_mprintf("%s", QDir::toNativeSeparators(temp).toUtf8().constData());
  done = true;
}

// The context is the address of the session's trace_ member, so the hook is looked up at each
// call.
int traceCallback(unsigned type, void* context, void* /*statement*/, void* text) {
  if (type == SQLITE_TRACE_STMT && context && text) {
    (*static_cast<TraceHook*>(context))(QString::fromUtf8(static_cast<const char*>(text)));
  }
  return 0;
}

std::string utf8(const QString& text) {
  return text.toStdString();
}

// Text and blobs are copied, since SQLite's pointers last only until the next step or reset. The
// byte count is asked for after the text, so it counts the UTF-8 form.
DbValue readCell(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return DbValue(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return DbValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return DbValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      return DbValue(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default:
      return DbValue();
  }
}

}  // namespace

// For n = 3 this gives "?, ?, ?", and for 0 an empty string.
std::string placeholders(std::size_t n) {
  std::string out;
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

Session::Session(std::shared_ptr<const DatabaseSpec> spec) : spec_(std::move(spec)) {}

Session::~Session() {
  close();
}

void Session::ensureOpen() {
  if (db_) return;
  open();
  try {
    migrate();
  } catch (...) {
    // The next query opens the file again and retries from the version still stored.
    close();
    throw;
  }
}

void Session::open() {
  configureTemporaryDirectory();
  const QString folder = spec_->folder ? spec_->folder() : QString();
  if (folder.isEmpty()) {
    throw DatabaseException(QStringLiteral("Unable to get application support directory"));
  }
  const QString path = QDir(folder).filePath(spec_->name + QStringLiteral(".sqlite"));
  // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so a session may be used by only
  // one thread at a time.
  const int rc =
      sqlite3_open_v2(QDir::toNativeSeparators(path).toUtf8().constData(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString message =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    // A failed open can still hand back a handle, which has to be closed; its message is therefore
    // read first.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DatabaseException(message + QStringLiteral(" (code %1)").arg(rc), rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Another connection to the same file (a replaced catalog worker) waits for its lock
  // instead of failing at once.
  sqlite3_busy_timeout(db_, spec_->busyTimeoutMs);
  // Applies a hook that was set before the file was open.
  if (trace_) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, traceCallback, &trace_);
}

void Session::migrate() {
  // A new file reports user_version 0, which selects the full entity list below instead of the
  // upgrade.
  const int stored = int(selectValue("PRAGMA user_version").value_or(DbValue(0)).toInteger());
  if (stored == spec_->schemaVersion) return;
  SchemaEditor editor(*this);
  // One transaction: a step that fails leaves neither half a schema nor a new version.
  transaction([&] {
    if (stored == 0) {
      for (const SchemaEntity& entity : spec_->entities) {
        if (entity.table) {
          editor.createTable(*entity.table);
        } else {
          editor.createIndex(entity.index);
        }
      }
    } else if (spec_->upgrade) {
      spec_->upgrade(editor, stored);
    }
    editor.execute("PRAGMA user_version = " + std::to_string(spec_->schemaVersion));
  });
  // Tables touched by the migration are not announced to watchers.
  pending_.clear();
  committed_.clear();
}

// Statements are finalized before the connection closes; an unfinalized one would keep the
// connection alive behind sqlite3_close_v2. Repeated calls are harmless, as the maps are empty and
// db_ is null by then.
void Session::close() {
  for (auto& [sql, p] : statements_) sqlite3_finalize(p.stmt);
  for (auto& [key, p] : writes_) sqlite3_finalize(p.stmt);
  statements_.clear();
  writes_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  depth_ = 0;
  pending_.clear();
}

void Session::setTraceHook(TraceHook hook) {
  trace_ = std::move(hook);
  if (!db_) return;
  if (trace_) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, traceCallback, &trace_);
  } else {
    sqlite3_trace_v2(db_, 0, nullptr, nullptr);
  }
}

// Reads the connection's last error, so it has to be called before another SQLite call replaces
// it.
void Session::fail(int code) {
  const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
  const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
  throw DatabaseException(message + QStringLiteral(" (code %1)").arg(extended), extended);
}

Session::Prepared& Session::prepare(std::string_view sql) {
  if (!db_) throw DatabaseException(QStringLiteral("the database is not open"));
  std::string key(sql);
  if (auto it = statements_.find(key); it != statements_.end()) return it->second;
  // With 256 texts cached, the next new one finalizes them all. A Prepared reference must
  // therefore not be kept across another prepare().
  if (statements_.size() >= kStatementCacheLimit) {
    for (auto& [s, p] : statements_) sqlite3_finalize(p.stmt);
    statements_.clear();
  }
  Prepared p;
  const int rc = sqlite3_prepare_v2(db_, key.data(), int(key.size()), &p.stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(p.stmt);
    fail(rc);
  }
  auto columns = std::make_shared<QStringList>();
  const int count = sqlite3_column_count(p.stmt);
  for (int i = 0; i < count; ++i)
    columns->append(QString::fromUtf8(sqlite3_column_name(p.stmt, i)));
  p.columns = std::move(columns);
  return statements_.emplace(std::move(key), std::move(p)).first->second;
}

// `build` runs only on a cache miss, so repeated writes of the same shape skip putting the SQL
// together. The key holds the table's address, so the same TableInfo object has to be passed each
// time to hit the cache.
Session::Prepared& Session::prepareWrite(const WriteKey& key,
                                         const std::function<std::string()>& build) {
  if (!db_) throw DatabaseException(QStringLiteral("the database is not open"));
  if (auto it = writes_.find(key); it != writes_.end()) return it->second;
  const std::string sql = build();
  Prepared p;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &p.stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(p.stmt);
    fail(rc);
  }
  return writes_.emplace(key, std::move(p)).first->second;
}

// Returns the index after the last one bound, so a second list can follow the first. Bindings
// survive a reset, so callers have to supply a value for each placeholder on every run; otherwise
// an old one, possibly pointing at freed memory, stays in place.
int Session::bind(sqlite3_stmt* stmt, int first, const std::vector<DbValue>& values) {
  int i = first;
  for (const DbValue& v : values) {
    int rc = SQLITE_OK;
    const auto& s = v.storage();
    if (auto n = std::get_if<qint64>(&s)) {
      rc = sqlite3_bind_int64(stmt, i, *n);
    } else if (auto t = std::get_if<QString>(&s)) {
      // The value outlives the statement's run; SQLite reads it in place.
      rc = sqlite3_bind_text16(stmt, i, t->utf16(), int(t->size() * 2), SQLITE_STATIC);
    } else if (auto b = std::get_if<QByteArray>(&s)) {
      rc = sqlite3_bind_blob64(stmt, i, b->constData(), sqlite3_uint64(b->size()), SQLITE_STATIC);
    } else if (auto d = std::get_if<double>(&s)) {
      rc = sqlite3_bind_double(stmt, i, *d);
    } else {
      rc = sqlite3_bind_null(stmt, i);
    }
    if (rc != SQLITE_OK) fail(rc);
    ++i;
  }
  return i;
}

// Steps past any rows the statement returns and answers the number of rows it changed. After an
// UPDATE of 5 rows, a COMMIT would still see 5 in sqlite3_changes64, but the unchanged total makes
// the answer 0.
qint64 Session::runWrite(sqlite3_stmt* stmt) {
  const sqlite3_int64 before = sqlite3_total_changes64(db_);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    // Message and code are taken before the reset, while they still belong to this failure.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    const int extended = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt);
    throw DatabaseException(message + QStringLiteral(" (code %1)").arg(extended), extended);
  }
  sqlite3_reset(stmt);
  // changes() keeps the count of the last INSERT, UPDATE or DELETE even across other
  // statements; the total tells whether this one changed anything.
  return sqlite3_total_changes64(db_) == before ? 0 : qint64(sqlite3_changes64(db_));
}

// A write inside a transaction may yet be rolled back, so its table waits in pending_; outside one
// it is already committed.
void Session::written(const QString& table) {
  if (depth_ > 0) {
    pending_.insert(table);
  } else {
    committed_.insert(table);
  }
}

void Session::announce(const TableSet& tables) {
  for (const QString& t : tables) written(t);
}

void Session::flushAnnouncements() {
  if (committed_.isEmpty()) return;
  // The set is emptied before the callback, so tables written while it runs collect for the next
  // flush.
  TableSet tables = std::move(committed_);
  committed_.clear();
  if (announcer_) announcer_(tables);
}

qint64 Session::execute(std::string_view sql, const Params& params, const TableSet& writes) {
  Prepared& p = prepare(sql);
  bind(p.stmt, 1, params);
  const qint64 changed = runWrite(p.stmt);
  if (changed > 0) announce(writes);
  return changed;
}

Rows Session::select(std::string_view sql, const Params& params) {
  Prepared& p = prepare(sql);
  bind(p.stmt, 1, params);
  const int width = int(p.columns->size());
  std::vector<DbValue> cells;
  int rc;
  while ((rc = sqlite3_step(p.stmt)) == SQLITE_ROW) {
    // Cells are appended row after row, the layout that ResultRow::at() computes its index from.
    for (int i = 0; i < width; ++i) cells.push_back(readCell(p.stmt, i));
  }
  endStep(p.stmt, rc);
  return Rows(p.columns, std::move(cells));
}

// Resets a statement whose steps ended with `rc`, throwing when they did not run to the end.
void Session::endStep(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_DONE) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    const int extended = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt);
    throw DatabaseException(message + QStringLiteral(" (code %1)").arg(extended), extended);
  }
  sqlite3_reset(stmt);
}

// Hands over rows without storing them; the cursor shows only the current one. The callback must
// not run statements on this session: prepare() might empty the cache and finalize the statement
// being stepped.
void Session::forEachRow(std::string_view sql, const Params& params,
                         const std::function<void(const RowCursor&)>& onRow) {
  Prepared& p = prepare(sql);
  bind(p.stmt, 1, params);
  const RowCursor cursor(p.stmt);
  int rc;
  try {
    while ((rc = sqlite3_step(p.stmt)) == SQLITE_ROW) onRow(cursor);
  } catch (...) {
    // Without the reset the statement would stay active, holding its read open and refusing new
    // bindings.
    sqlite3_reset(p.stmt);
    throw;
  }
  endStep(p.stmt, rc);
}

bool RowCursor::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// NULL reads as 0 here, so ask isNull() first where the difference matters.
qint64 RowCursor::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

QString RowCursor::text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

// The view points into SQLite's memory and ends with the next step or reset; copy what has to last
// longer.
std::string_view RowCursor::utf8(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  return {text, std::size_t(sqlite3_column_bytes(stmt_, column))};
}

// No row gives nullopt, whereas a NULL in the first cell gives a present but null DbValue.
std::optional<DbValue> Session::selectValue(std::string_view sql, const Params& params) {
  const Rows rows = select(sql, params);
  if (rows.empty() || rows[0].columnCount() == 0) return std::nullopt;
  return rows[0].at(0);
}

void Session::begin() {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through. If it fails, depth_ is still 0.
  execute("BEGIN IMMEDIATE");
  depth_ = 1;
}

void Session::commit() {
  execute("COMMIT TRANSACTION");
  // Reached only when COMMIT succeeded; after a failure the pending tables are not announced.
  depth_ = 0;
  committed_.unite(pending_);
  pending_.clear();
}

void Session::rollback() {
  depth_ = 0;
  pending_.clear();
  // Some errors (a full disk, an interrupt) end the transaction inside SQLite already.
  if (db_ && !sqlite3_get_autocommit(db_)) {
    try {
      execute("ROLLBACK TRANSACTION");
    } catch (const DatabaseException&) {
      // The original failure is the one the caller needs to see.
    }
  }
}

// Answers the new row id, or 0 when nothing was written, as when insertOrIgnore meets an existing
// row.
qint64 Session::insertColumns(const TableInfo& table, const ColumnValues& values, InsertMode mode) {
  Prepared& p = prepareWrite({&table, values.mask, int(mode)}, [&] {
    std::string sql = mode == InsertMode::insertOrReplace  ? "INSERT OR REPLACE INTO "
                      : mode == InsertMode::insertOrIgnore ? "INSERT OR IGNORE INTO "
                                                           : "INSERT INTO ";
    sql += utf8(table.name);
    if (values.empty()) return sql + " DEFAULT VALUES";
    std::string names;
    for (const auto& [name, value] : values.named(table))
      names += (names.empty() ? "" : ", ") + utf8(name);
    return sql + " (" + names + ") VALUES (" + placeholders(values.values.size()) + ")";
  });
  bind(p.stmt, 1, values.values);
  if (runWrite(p.stmt) == 0) return 0;
  written(table.name);
  return qint64(sqlite3_last_insert_rowid(db_));
}

qint64 Session::upsertColumns(const TableInfo& table, const ColumnValues& values) {
  // Sits in the mode slot of the write key, so it must differ from the InsertMode values or the
  // two kinds of statement would share a cache entry.
  constexpr int kUpsert = 100;
  Prepared& p = prepareWrite({&table, values.mask, kUpsert}, [&] {
    std::string names;
    std::string updates;
    for (const auto& [name, value] : values.named(table)) {
      names += (names.empty() ? "" : ", ") + utf8(name);
      // Key columns identify the row and are not updated. With key id and columns id and size, the
      // clause is "ON CONFLICT (id) DO UPDATE SET size = excluded.size"; with id alone it is "DO
      // NOTHING".
      if (table.primaryKey.contains(name)) continue;
      updates += (updates.empty() ? "" : ", ") + utf8(name) + " = excluded." + utf8(name);
    }
    std::string sql = "INSERT INTO " + utf8(table.name) + " (" + names + ") VALUES (" +
                      placeholders(values.values.size()) + ") ON CONFLICT (" +
                      utf8(table.primaryKey.join(u", ")) + ") DO ";
    return sql + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
  });
  bind(p.stmt, 1, values.values);
  if (runWrite(p.stmt) == 0) return 0;
  written(table.name);
  return qint64(sqlite3_last_insert_rowid(db_));
}

qint64 Session::updateColumns(const TableInfo& table, const ColumnValues& values,
                              std::string_view where, const Params& whereParams) {
  if (values.empty()) return 0;
  std::string sql = "UPDATE " + utf8(table.name) + " SET ";
  bool first = true;
  for (const auto& [name, value] : values.named(table)) {
    sql += (first ? "" : ", ") + utf8(name) + " = ?";
    first = false;
  }
  sql += " WHERE ";
  sql += where;
  // The caller's condition is part of the text, so this uses the cache keyed by SQL, not the one
  // keyed by column mask.
  Prepared& p = prepare(sql);
  // With two values to set they take placeholders 1 and 2, and the condition's parameters start at
  // 3. This order has to match the text above.
  const int next = bind(p.stmt, 1, values.values);
  bind(p.stmt, next, whereParams);
  const qint64 changed = runWrite(p.stmt);
  if (changed > 0) written(table.name);
  return changed;
}

void SchemaEditor::createTable(const TableInfo& table) {
  execute(utf8(table.createSql()));
}

void SchemaEditor::createIndex(const IndexInfo& index) {
  const Params name{DbValue(index.name)};
  // Looks the name up first, so an index that already exists is skipped and an upgrade step can be
  // repeated.
  if (session_.selectValue("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", name)) {
    return;
  }
  execute(utf8(index.createSql));
}

void SchemaEditor::execute(std::string_view sql) {
  session_.execute(sql);
}

Rows SchemaEditor::query(std::string_view sql) {
  return session_.select(sql);
}

void addColumnIfMissing(SchemaEditor& editor, const TableInfo& table, const ColumnInfo& column) {
  // Yields one row per existing column; a match on the name means there is nothing to add.
  const Rows existing = editor.query("PRAGMA table_info('" + utf8(table.name) + "')");
  for (const ResultRow row : existing) {
    if (row.value(u"name").toText() == column.name) return;
  }
  editor.execute("ALTER TABLE " + utf8(table.name) + " ADD COLUMN " + utf8(column.definitionSql()) +
                 ";");
}

void addColumnIfMissing(SchemaEditor& editor, const TableInfo& table, const QString& column) {
  const ColumnInfo* info = table.column(column);
  // The definition comes from the TableInfo, so a name it does not know fails here, before the
  // table is touched.
  if (!info) {
    throw DatabaseException(QStringLiteral("%1 has no column %2").arg(table.name, column));
  }
  addColumnIfMissing(editor, table, *info);
}

}  // namespace vellora::database
