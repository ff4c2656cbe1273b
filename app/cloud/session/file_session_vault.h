#pragma once

// Only in builds that carry the tests: release builds keep the session in the key store alone.

#include "app/cloud/session/session_vault.h"
#include "app/core/worker.h"

#include <QString>

#include <stdexcept>

namespace vellora::cloud {

// The file could not be read or written.
class SessionFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The session vault in one JSON file ("session.json" in a data folder given at start-up):
// {"session": <session>, "device_id": <id>}, other members kept. Every change rewrites the
// whole file as a 0600 file in a 0700 folder, through a temporary name and a rename. File work
// runs on a worker of its own, one operation at a time. UI thread.
class FileSessionVault final : public SessionVault {
 public:
  explicit FileSessionVault(QString path);
  FileSessionVault(const FileSessionVault&) = delete;
  FileSessionVault& operator=(const FileSessionVault&) = delete;

  const QString& path() const { return path_; }

  QCoro::Task<std::optional<AuthSession>> readSession() override;
  QCoro::Task<> writeSession(AuthSession session) override;
  QCoro::Task<> deleteSession() override;
  QCoro::Task<QString> deviceId() override;

 private:
  QString path_;
  core::SerialWorker worker_;
};

}  // namespace vellora::cloud
