#pragma once

#include "app/shell/preferences_file.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vellora::shell {

// The key-value store of every setting that is not a database row: read a key as text,
// write a text, remove a key. A thin layer with no state of its own; every instance works on
// the same platform store (PreferencesFile::shared() unless one is given).
//
// Call from the UI thread. Nothing is caught here: errors of the platform store (a file that
// cannot be read or written) reach the caller.
class PreferenceStore {
 public:
  PreferenceStore();
  explicit PreferenceStore(std::shared_ptr<PreferencesFile> platform);

  // The value's text form (a stored number or flag reads as its text, "240", "true"); none
  // when the key is absent.
  QCoro::Task<std::optional<QString>> getString(QString key);
  // Every stored key with its value's text form (keys whose value has none are left out).
  QCoro::Task<QMap<QString, QString>> readAll();
  QCoro::Task<> setString(QString key, QString value);
  QCoro::Task<> removePreference(QString key);

 private:
  std::shared_ptr<PreferencesFile> platform_;
};

}  // namespace vellora::shell
