#pragma once

#include "app/core/async_gate.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vellora::shell {

// The preferences file could not be read or written (an I/O failure, not bad contents).
class PreferencesFileException : public std::runtime_error {
 public:
  explicit PreferencesFileException(const QString& message)
      : std::runtime_error(message.toStdString()) {}
};

// The platform's key-value preferences: one JSON object in a file, by default
// "preferences.json" in the app-data folder.
//
// The file is read once, on first use, into memory; concurrent first uses share that read,
// and a read that fails is tried again by the next use. Reads come from memory. Each write
// updates memory and then the file, which is written whole to "<name>.tmp", synced and
// renamed over the old one, so a crash leaves the old or the new file, never a torn one.
// Writes reach the file in the order they were made.
//
// A file whose contents are not a JSON object is moved aside ("<name>.unreadable", then
// "<name>.unreadable-<n>") and the store starts empty; its bytes are never overwritten. A
// file that cannot be read at all (permissions, I/O) fails the load and stays untouched.
//
// Call from the UI thread; the file I/O runs on Qt's global thread pool, one write at a time.
class PreferencesFile {
 public:
  explicit PreferencesFile(QString path);
  ~PreferencesFile();
  PreferencesFile(const PreferencesFile&) = delete;
  PreferencesFile& operator=(const PreferencesFile&) = delete;

  // The process-wide store over "<app data>/preferences.json", made on first use.
  static std::shared_ptr<PreferencesFile> shared();

  const QString& path() const { return path_; }

  // The stored value of a key, or none.
  QCoro::Task<std::optional<QJsonValue>> value(QString key);
  // Every stored key and value at once.
  QCoro::Task<QJsonObject> values();
  // Stores (a value) or removes (none) a key; completes when the file is written.
  QCoro::Task<> write(QString key, std::optional<QJsonValue> value);

 private:
  QCoro::Task<bool> ensureLoaded();

  const QString path_;
  std::optional<QJsonObject> values_;  // none until loaded
  core::SharedLoad<bool> loading_;
  core::AsyncMutex writing_;
};

}  // namespace vellora::shell
