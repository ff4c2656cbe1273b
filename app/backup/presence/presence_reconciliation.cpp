/*
 * Walks the snapshot's live media once and compares each item's presence marks with the content
 * found locally, collecting catalog entries in map order. Each item ends in one of three ways:
 * claimed for this device, left as it is, or declared absent here, and only the last can lead on
 * to the trash. Nothing is sent; the result is handed back to the caller.
 */
#include "app/backup/presence/presence_reconciliation.h"

#include "app/backup/catalog/catalog_payloads.h"

namespace vellora::backup {
namespace {

CatalogEntry reconcilePresenceEntry(const QString& contentId, const QString& stamp,
                                    const QString& device, bool has) {
  return {
      database::CatalogOp::presence, QStringLiteral("media"), contentId, stamp, {}, device, has};
}

}  // namespace

PresenceReconciliation reconcilePresence(const PresenceInputs& in) {
  PresenceReconciliation result;
  const bool mayDeclareAbsence = in.libraryLoaded && in.accessAuthorized;
  const QMap<QString, CatalogMediaEntry>& media = in.snapshot.media();
  for (auto it = media.cbegin(); it != media.cend(); ++it) {
    const CatalogMediaEntry& entry = it.value();
    if (entry.deleted || !entry.media) continue;
    const QString& contentId = it.key();
    bool claimed = false;
    // Counts holders that still matter. If this device and one that left the account both have
    // marks, the count is 1; declaring this device absent makes it 0, and the item may be trashed.
    int stillHolding = 0;
    for (const auto& [device, mark] : entry.presence) {
      if (!mark.has) continue;
      if (device == in.thisDevice) {
        claimed = true;
        ++stillHolding;
      } else if (!in.knownDevices || in.knownDevices->contains(device)) {
        // While the device list is unknown every marked device counts as a holder, so none is
        // withdrawn and the item is not trashed on their account.
        ++stillHolding;
      } else {
        // A device that left the account holds nothing any more.
        result.entries.push_back(reconcilePresenceEntry(contentId, in.nextStamp(), device, false));
      }
    }
    const bool local = in.localIds.contains(contentId);
    if (local && !claimed) {
      result.entries.push_back(
          reconcilePresenceEntry(contentId, in.nextStamp(), in.thisDevice, true));
      continue;
    }
    // Absence needs an earlier claim by this device, a complete view of the library and no hold
    // from keepIds.
    if (local || !claimed || !mayDeclareAbsence || in.keepIds.contains(contentId)) continue;
    result.entries.push_back(
        reconcilePresenceEntry(contentId, in.nextStamp(), in.thisDevice, false));
    --stillHolding;
    const bool candidate = !in.trashCandidates || in.trashCandidates->contains(contentId);
    // An item that is already in the trash keeps its record and gets only the absence entry.
    if (!candidate || stillHolding > 0 || entry.media->trashedAt) continue;
    const qint64 now = in.now;
    // Copies the record with only the trash time and the trash reason replaced, since the put
    // carries the whole media record.
    const CatalogMedia trashed = copyCatalogMedia(
        *entry.media, [now] { return std::optional<qint64>(now); },
        [] { return std::optional<database::TrashedBy>(database::TrashedBy::presence); });
    result.entries.push_back({database::CatalogOp::put,
                              QStringLiteral("media"),
                              contentId,
                              in.nextStamp(),
                              catalogMediaToJson(trashed),
                              {},
                              {}});
    result.trashedIds << contentId;
  }
  return result;
}

QSet<QString> unknownPresentDevices(const CatalogSnapshot& snapshot, const QSet<QString>& known,
                                    const QString& thisDevice) {
  QSet<QString> unknown;
  for (const CatalogMediaEntry& entry : snapshot.media()) {
    if (entry.deleted || !entry.media) continue;
    for (const auto& [device, mark] : entry.presence) {
      if (mark.has && device != thisDevice && !known.contains(device)) unknown.insert(device);
    }
  }
  return unknown;
}

}  // namespace vellora::backup
