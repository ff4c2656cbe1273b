#pragma once

#include "app/cloud/session/secret_store.h"

#include <QMap>
#include <QStringList>

namespace vellora::testing {

// A key store in memory: records every operation ("read k", "write k", "remove k") and can
// refuse them all with a named failure.
class MemorySecretStore final : public cloud::SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    ops.append(QStringLiteral("read ") + key);
    if (refusal) throw cloud::KeyStoreException(*refusal);
    std::optional<QString> value;
    if (entries.contains(key)) value = entries.value(key);
    co_return value;
  }
  QCoro::Task<> write(QString key, QString value) override {
    ops.append(QStringLiteral("write ") + key);
    if (refusal || refuseWrites) throw cloud::KeyStoreException(refusal.value_or("AccessDenied"));
    entries.insert(key, value);
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    ops.append(QStringLiteral("remove ") + key);
    if (refusal) throw cloud::KeyStoreException(*refusal);
    entries.remove(key);
    co_return;
  }

  QMap<QString, QString> entries;
  QStringList ops;
  std::optional<QString> refusal;
  bool refuseWrites = false;
};

}  // namespace vellora::testing
