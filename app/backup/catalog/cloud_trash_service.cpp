/*
 * Turns the user's trash and hide actions into catalog entries. Both methods look up each distinct
 * id in the uploader's snapshot, skip those already in the wanted state and give each new entry
 * its own stamp. Trashing sends requests through moveToCloudTrash(), while hiding hands all its
 * entries to addEntries() at once.
 */
#include "app/backup/catalog/cloud_trash_service.h"

#include "app/backup/catalog/catalog_payloads.h"

namespace vellora::backup {

QCoro::Task<bool> CloudTrashService::markTrashed(QStringList contentIds) {
  if (!isBound() || contentIds.isEmpty()) co_return false;
  // Read once, so all records of this call share one trashedAt, whichever request carries them.
  const qint64 trashedAt = clock_.now().toMSecsSinceEpoch();
  contentIds.removeDuplicates();
  // One request per 500 ids (the route's limit), each with its own entries and bytes.
  struct Request {
    QStringList ids;
    std::vector<CatalogEntry> entries;
    qint64 bytes = 0;
  };
  std::vector<Request> requests;
  const CatalogSnapshot snapshot = uploader_.snapshot();
  for (const QString& id : contentIds) {
    const auto found = snapshot.media().constFind(id);
    // A record already in the trash is skipped and so keeps its first trashedAt.
    if (found == snapshot.media().cend() || found->deleted || !found->media ||
        found->media->trashedAt) {
      continue;
    }
    const database::CatalogMedia marked = copyCatalogMedia(
        *found->media, [trashedAt] { return std::optional<qint64>(trashedAt); },
        [] { return std::optional<database::TrashedBy>(database::TrashedBy::user); });
    // Opened only for an id that passed the checks, so no request is empty and skipped ids take up
    // no room.
    if (requests.empty() || requests.back().ids.size() >= MediaApi::kMaxTrashIds) {
      requests.emplace_back();
    }
    Request& request = requests.back();
    request.ids << id;
    request.entries.push_back({database::CatalogOp::put,
                               QStringLiteral("media"),
                               id,
                               api_.nextHlc(),
                               catalogMediaToJson(marked),
                               {},
                               {}});
    // A paired item counts both sizes: 300 with a pair of 50 adds 350.
    request.bytes += marked.size + marked.pairSize.value_or(0);
  }
  if (requests.empty()) co_return false;
  bool allSent = true;
  for (Request& request : requests) {
    auto moving =
        uploader_.moveToCloudTrash(request.ids, std::move(request.entries), request.bytes);
    // The co_await stands left of the &&, so a request is still sent after an earlier one answered
    // false; false and then true gives false.
    allSent = co_await moving && allSent;
  }
  co_return allSent;
}

QCoro::Task<qint64> CloudTrashService::setHiddenMarks(QStringList contentIds, bool hidden) {
  if (!isBound()) co_return 0;
  contentIds.removeDuplicates();
  const CatalogMarkMap marks = uploader_.snapshot().marks().value(QStringLiteral("hidden"));
  std::vector<CatalogEntry> entries;
  for (const QString& id : contentIds) {
    const auto mark = marks.constFind(id);
    // A missing mark counts as not hidden, so unhiding an item that was never hidden makes no
    // entry.
    const bool current = mark != marks.cend() && mark->present;
    if (current == hidden) continue;
    entries.push_back({hidden ? database::CatalogOp::put : database::CatalogOp::del,
                       QStringLiteral("hidden"),
                       id,
                       api_.nextHlc(),
                       hidden ? std::optional<kit::JsonObject>(kit::JsonObject{}) : std::nullopt,
                       {},
                       {}});
  }
  if (entries.empty()) co_return 0;
  // Counted before the vector is moved into the call.
  const auto count = qint64(entries.size());
  auto adding = uploader_.addEntries(std::move(entries));
  co_await std::move(adding);
  co_return count;
}

}  // namespace vellora::backup
