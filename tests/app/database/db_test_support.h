#pragma once

#include "app/database/catalog_database.h"
#include "app/database/tables/library_index_tables.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace vellora::database::testing {

// Points XDG_DATA_HOME at a fresh folder for one test, so the databases open new files.
class TempDataHome {
 public:
  TempDataHome() : previous_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
  }
  ~TempDataHome() { qputenv("XDG_DATA_HOME", previous_); }
  QString path() const { return dir_.path(); }
  // Where the databases live: the app-data folder under this XDG_DATA_HOME.
  QString appData() const {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
  }

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
};

// The app's catalog as another computer keeps it: its own file in `folder`, on a worker of its
// own, so two or three devices can live in one test process.
inline DatabaseConnection deviceCatalogConnection(const QString& folder) {
  DatabaseConnection app = openCatalogConnection();
  auto spec = std::make_shared<DatabaseSpec>(*app.spec);
  spec->folder = [folder] { return folder; };
  return {std::move(spec), false, {}};
}

// A direct SQLite connection for fixtures and for reading back what the layer wrote.
class RawSqlite {
 public:
  explicit RawSqlite(const QString& path) {
    if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
      ADD_FAILURE() << "open " << path.toStdString();
    // The app's own worker may be writing at the same moment (a background pass): wait for
    // its lock instead of reading nothing.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawSqlite() { sqlite3_close(db_); }
  RawSqlite(const RawSqlite&) = delete;
  RawSqlite& operator=(const RawSqlite&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << "exec failed: " << (error ? error : "?") << "\n" << sql;
      sqlite3_free(error);
    }
  }
  // Every row, its columns joined by "|" (NULL as "NULL").
  QStringList rows(const std::string& sql) {
    QStringList out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "prepare failed: " << sqlite3_errmsg(db_) << "\n" << sql;
      return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      QStringList cells;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        cells << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                      ? QStringLiteral("NULL")
                      : QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
      }
      out << cells.join(u'|');
    }
    sqlite3_finalize(stmt);
    return out;
  }
  QString one(const std::string& sql) {
    const QStringList all = rows(sql);
    return all.isEmpty() ? QString() : all.first();
  }
  // The schema as `.schema` shows it, in creation order (without the shell's ";").
  QStringList schema() {
    return rows("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
  }
  // Column names of a table, in order.
  QStringList columns(const std::string& table) {
    QStringList names;
    for (const QString& row : rows("PRAGMA table_info('" + table + "')"))
      names << row.section(u'|', 1, 1);
    return names;
  }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Collects the statements a database's worker starts (from its trace hook).
class StatementLog {
 public:
  auto hook() {
    return [this](const QString& sql) {
      std::lock_guard lock(mutex_);
      statements_ << sql;
    };
  }
  QStringList take() {
    std::lock_guard lock(mutex_);
    return std::exchange(statements_, {});
  }

 private:
  std::mutex mutex_;
  QStringList statements_;
};

// An image row with what every insert needs: found, modified and taken at `at`, probed, no
// thumbnails yet.
inline LibraryItemRow imageRow(const QString& id, const QString& folderId, const QString& relPath,
                               const QDateTime& at, qint64 size = 0) {
  LibraryItemRow row;
  row.id = id;
  row.folderId = folderId;
  row.relPath = relPath;
  row.size = size;
  row.modifiedAt = row.takenAt = row.firstSeenAt = at;
  row.kind = QStringLiteral("image");
  row.probeState = QStringLiteral("done");
  row.thumbState = QStringLiteral("none");
  return row;
}

}  // namespace vellora::database::testing
