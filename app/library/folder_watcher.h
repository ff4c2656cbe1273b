#pragma once

#include "app/core/stream.h"

#include <QString>

#include <functional>
#include <memory>

namespace vellora::library {

// Reports the path of every file added, changed or removed anywhere below one folder.
// Destroying the watcher stops it. Errors (the folder vanished, events were lost) arrive on
// errors(); the watcher keeps running after one, except after kStopped.
class FolderWatcher {
 public:
  // The last error of a watcher that will report nothing more; its owner makes a new one.
  static inline const QString kStopped = QStringLiteral("stopped");

  virtual ~FolderWatcher() = default;
  virtual core::Stream<QString> events() const = 0;
  virtual core::Stream<QString> errors() const = 0;
};

// Makes a watcher for a folder path; throws when the folder cannot be watched.
using FolderWatcherFactory = std::function<std::unique_ptr<FolderWatcher>(const QString& path)>;

}  // namespace vellora::library
