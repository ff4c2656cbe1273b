#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vellora::cloud {

// The secure key store refused or failed an operation (locked, access denied, no store on
// this desktop). `name` is the store's own name for the failure, e.g. "NoBackendAvailable".
class KeyStoreException : public std::runtime_error {
 public:
  explicit KeyStoreException(QString name);
  const QString& name() const { return name_; }
  // "KeyStoreException(<name>)".
  QString text() const;

 private:
  QString name_;
};

// Named secrets in the platform's secure key store. UI thread; failures are KeyStoreException.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when nothing is stored under `key`.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  // Removing an entry that is not there succeeds.
  virtual QCoro::Task<> remove(QString key) = 0;
};

// The desktop's Secret Service through QtKeychain, under the app's own service name. Never
// falls back to a clear-text file when no secure store is available: that is a failure.
class KeychainSecretStore final : public SecretStore {
 public:
  static inline const QString kServiceName = QStringLiteral("vellora");

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;
};

}  // namespace vellora::cloud
