/*
 * Decides in which folder each of the two databases lies, through replaceable provider functions
 * that start as the platform's application-data folder. One mutex guards both providers.
 */
#include "app/database/storage_folders.h"

#include "app/database/errors.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace vellora::database {
namespace {

QMutex& providersMutex() {
  static QMutex mutex;
  return mutex;
}

FolderProvider& libraryProvider() {
  // Created on first use, so a setter called during static initialization still finds it ready.
  static FolderProvider provider = applicationSupportFolder;
  return provider;
}

FolderProvider& catalogProvider() {
  static FolderProvider provider = applicationSupportFolder;
  return provider;
}

QString call(FolderProvider& slot) {
  FolderProvider provider;
  {
    QMutexLocker lock(&providersMutex());
    // Copied under the lock but called after its release, so a provider may take its time or call
    // the setters without deadlock.
    provider = slot;
  }
  // Calling an empty std::function would throw std::bad_function_call, so an unset provider means
  // the default folder.
  if (!provider) return applicationSupportFolder();
  return provider();
}

}  // namespace

QString applicationSupportFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    throw DatabaseException(QStringLiteral("Unable to get application support directory"));
  }
  return folder;
}

void setLibraryDatabaseFolder(FolderProvider provider) {
  QMutexLocker lock(&providersMutex());
  libraryProvider() = std::move(provider);
}

void setCatalogDatabaseFolder(FolderProvider provider) {
  QMutexLocker lock(&providersMutex());
  catalogProvider() = std::move(provider);
}

QString libraryDatabaseFolder() {
  return call(libraryProvider());
}

QString catalogDatabaseFolder() {
  return call(catalogProvider());
}

}  // namespace vellora::database
