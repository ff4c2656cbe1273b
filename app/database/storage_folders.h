#pragma once

#include <QString>

#include <functional>

namespace vellora::database {

// Yields the folder in which a database file lies. Called on the database's SQL worker
// thread when the file opens; throws DatabaseException when there is no such folder.
using FolderProvider = std::function<QString()>;

// The platform's application-data folder (QStandardPaths::AppDataLocation, which follows
// XDG_DATA_HOME), created when missing. Throws DatabaseException
// "Unable to get application support directory" when there is none. Thread-safe.
QString applicationSupportFolder();

// The process-wide providers of the two database folders. Both start as
// applicationSupportFolder; the app's start-up may set them before any database is built.
// Thread-safe.
void setLibraryDatabaseFolder(FolderProvider provider);
void setCatalogDatabaseFolder(FolderProvider provider);
QString libraryDatabaseFolder();
QString catalogDatabaseFolder();

}  // namespace vellora::database
