#pragma once

// Which devices hold a copy of each backed-up item, brought in line with this device: a pure
// function over the catalog snapshot and what the library shows now. It claims content that
// is here, withdraws devices that left the account, declares this device's absence only when
// the library is loaded and access authorized, and moves an item nobody holds any more to the
// cloud trash. Any thread.

#include "app/backup/catalog/catalog_snapshot.h"
#include "app/core/value.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::backup {

struct PresenceReconciliation {
  std::vector<CatalogEntry> entries;
  QStringList trashedIds;  // content ids this run moves to the cloud trash, in map order

  bool isEmpty() const { return entries.empty() && trashedIds.isEmpty(); }
  auto fields() const { return std::tie(entries, trashedIds); }
  VELLORA_VALUE(PresenceReconciliation)
};

struct PresenceInputs {
  // The account's device ids; none while the device list is not known.
  std::optional<QSet<QString>> knownDevices;
  CatalogSnapshot snapshot;
  bool libraryLoaded = false;
  QString thisDevice;
  bool accessAuthorized = false;
  // Content whose absence must not be declared now (a file not hashed yet may hold it).
  QSet<QString> keepIds;
  // Content ids of the library files present now.
  QSet<QString> localIds;
  qint64 now = 0;  // epoch ms
  std::function<QString()> nextStamp;
  // Content that may go to the cloud trash by presence; none for no limit.
  std::optional<QSet<QString>> trashCandidates;
};

PresenceReconciliation reconcilePresence(const PresenceInputs& inputs);

// Devices that hold (has = true) a live media record of the snapshot and are neither this
// device nor among the known ones.
QSet<QString> unknownPresentDevices(const CatalogSnapshot& snapshot, const QSet<QString>& known,
                                    const QString& thisDevice);

}  // namespace vellora::backup
