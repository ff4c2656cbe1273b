/*
 * Runs each key store operation as one QtKeychain job wrapped in a coroutine. read, write and
 * remove each build a configured job, await runKeychainJob, and only then look at the job's error.
 * A missing entry is an ordinary outcome for read and remove; other errors become a
 * KeyStoreException carrying the error's name.
 */
#include "app/cloud/session/secret_store.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace vellora::cloud {

namespace {

// A value outside the listed cases also ends as "OtherError", so the result is never empty.
QString keychainErrorName(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError:
      return QStringLiteral("NoError");
    case QKeychain::EntryNotFound:
      return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry:
      return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser:
      return QStringLiteral("AccessDeniedByUser");
    case QKeychain::AccessDenied:
      return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable:
      return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented:
      return QStringLiteral("NotImplemented");
    case QKeychain::OtherError:
      break;
  }
  return QStringLiteral("OtherError");
}

struct KeychainJobDeleter {
  // The awaiting coroutine can resume from inside the job's own finished signal, so deleting the
  // job directly could destroy it while it is still emitting.
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, KeychainJobDeleter> makeKeychainJob(const QString& key) {
  std::unique_ptr<JobType, KeychainJobDeleter> job(new JobType(KeychainSecretStore::kServiceName));
  // The caller reads error() and textData() after the job has finished. With auto-delete on, the
  // job would dispose of itself, and the unique_ptr would then release it a second time.
  job->setAutoDelete(false);
  // A missing secure store must fail, never write the secret to a plain settings file.
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

// Starts the job and waits for it to finish.
QCoro::Task<> runKeychainJob(QKeychain::Job* job) {
  // Shared with the lambda, so the flag stays valid for whichever of the two lives longer.
  auto finished = std::make_shared<bool>(false);
  QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
  job->start();
  // A job may finish inside start(). Awaiting the signal after it has already been emitted would
  // wait forever, so the await happens only while the flag is still false.
  if (!*finished) {
    auto signal = qCoro(job, &QKeychain::Job::finished);
    co_await signal;
  }
}

}  // namespace

// The base class is initialised before name_, so the message is formatted before name is moved
// from.
KeyStoreException::KeyStoreException(QString name)
    : std::runtime_error(QStringLiteral("KeyStoreException(%1)").arg(name).toStdString()),
      name_(std::move(name)) {}

QString KeyStoreException::text() const {
  return QStringLiteral("KeyStoreException(%1)").arg(name_);
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
  auto job = makeKeychainJob<QKeychain::ReadPasswordJob>(key);
  auto run = runKeychainJob(job.get());
  co_await run;
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) throw KeyStoreException(keychainErrorName(job->error()));
  std::optional<QString> value = job->textData();
  co_return value;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
  auto job = makeKeychainJob<QKeychain::WritePasswordJob>(key);
  job->setTextData(value);
  auto run = runKeychainJob(job.get());
  co_await run;
  if (job->error() != QKeychain::NoError) throw KeyStoreException(keychainErrorName(job->error()));
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
  auto job = makeKeychainJob<QKeychain::DeletePasswordJob>(key);
  auto run = runKeychainJob(job.get());
  co_await run;
  // Absence counts as success, which lets callers remove an entry before writing without first
  // checking for it.
  if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) co_return;
  throw KeyStoreException(keychainErrorName(job->error()));
}

}  // namespace vellora::cloud
