#pragma once

// What the cloud check reads and asks for, each behind a small interface so that the watcher
// can be driven by tests: the library listing, the bound account's catalog, the fingerprint
// table, the backup cycles and the status bar's checking count. UI thread only.

#include "app/backup/catalog/catalog_snapshot.h"
#include "app/core/stream.h"
#include "app/library/library_index.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::database {
class CatalogStore;
}

namespace vellora::backup {

class CatalogChangeUploader;

// Library item key to content id, as media_fingerprint_model holds it.
using FingerprintMap = QHash<QString, QString>;

class CloudCheckSources {
 public:
  virtual ~CloudCheckSources() = default;
  virtual const library::LibraryIndexState& listing() const = 0;
  virtual core::Stream<library::LibraryIndexState> listingChanges() const = 0;
  // The account the catalog is bound to; none when signed out.
  virtual std::optional<QString> boundAccount() const = 0;
  virtual const CatalogSnapshot& snapshot() const = 0;
  virtual core::Stream<CatalogSnapshot> snapshots() const = 0;
  // Every fingerprint now, then again after each change of the fingerprint table.
  virtual core::Subscription watchFingerprints(
      std::function<void(const FingerprintMap&)> onMap) = 0;
  // The coordinator's cycles with no options; failures are raised.
  virtual QCoro::Task<> runCycles() = 0;
};

// The checking count of the status bar's download progress; publishing it keeps the
// downloads' figures as they are.
class CheckingCountSink {
 public:
  virtual ~CheckingCountSink() = default;
  virtual int checkingCount() const = 0;
  virtual void publishCheckingCount(int count) = 0;
};

// The app's sources: the library index, the change uploader, the catalog file's fingerprint
// table (re-read on every change) and the coordinator's cycles. All must outlive it.
class AppCloudCheckSources final : public CloudCheckSources {
 public:
  AppCloudCheckSources(library::LibraryIndex& index, CatalogChangeUploader& uploader,
                       database::CatalogStore& store, std::function<QCoro::Task<>()> runCycles)
      : index_(index), uploader_(uploader), store_(store), runCycles_(std::move(runCycles)) {}

  const library::LibraryIndexState& listing() const override;
  core::Stream<library::LibraryIndexState> listingChanges() const override;
  std::optional<QString> boundAccount() const override;
  const CatalogSnapshot& snapshot() const override;
  core::Stream<CatalogSnapshot> snapshots() const override;
  core::Subscription watchFingerprints(std::function<void(const FingerprintMap&)> onMap) override;
  QCoro::Task<> runCycles() override;

 private:
  library::LibraryIndex& index_;
  CatalogChangeUploader& uploader_;
  database::CatalogStore& store_;
  std::function<QCoro::Task<>()> runCycles_;
};

}  // namespace vellora::backup
