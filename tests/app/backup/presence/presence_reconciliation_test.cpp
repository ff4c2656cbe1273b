// The presence reconciliation as one table over a replayed snapshot, the devices it does not
// know, and the sorting of departures.

#include "app/backup/presence/presence_reconciliation.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/presence/departure_check.h"

#include <gtest/gtest.h>

namespace vellora::backup {
namespace {

using database::CatalogEntry;
using database::CatalogOp;

// Most tests work on a catalog of one record, kId, which snapshotWith() builds by replaying
// entries. reconcilePresence() compares that snapshot with the state of this device in
// PresenceInputs and returns presence entries and, where no holder is left, a put that trashes the
// record. described() shortens those entries for the table. The remaining tests cover which
// present devices are unknown, and how sortDepartures() splits items that left the library into
// gone, undecided and settled. Device ids repeat a single letter, so the first one is enough to
// name a device in the expected lines.
const QString kMe = QString(32, u'a');
const QString kOther = QString(32, u'b');
const QString kGoneDevice = QString(32, u'c');
const QString kId = QString(64, u'1');
constexpr qint64 kNow = 1'750'000'000'000;

// trashedBy is set only together with trashedAt. Without an argument the record is live, which is
// also the base the trash put is compared with further down.
CatalogMedia sampleMedia(std::optional<qint64> trashedAt = {}) {
  CatalogMedia media;
  media.takenAt = 1'700'000'000'000;
  media.mime = "image/jpeg";
  media.name = "IMG_1.JPG";
  media.size = 1234;
  media.trashedAt = trashedAt;
  if (trashedAt) media.trashedBy = database::TrashedBy::user;
  return media;
}

// The stamps rise from the put through the presence marks to the del, so each step counts as later
// than the one before. The presence marks can share a stamp because each is for another device. A
// false in a pair is a withdrawn mark, which differs from having no mark.
CatalogSnapshot snapshotWith(const std::vector<std::pair<QString, bool>>& presence,
                             std::optional<qint64> trashedAt = {}, bool deleted = false) {
  std::vector<CatalogEntry> entries;
  entries.push_back(
      {CatalogOp::put, "media", kId, "0001", catalogMediaToJson(sampleMedia(trashedAt)), {}, {}});
  for (const auto& [device, has] : presence)
    entries.push_back({CatalogOp::presence, "media", kId, "0002", {}, device, has});
  if (deleted) entries.push_back({CatalogOp::del, "media", kId, "0003", {}, {}, {}});
  return CatalogSnapshot().apply(entries);
}

// "<device letter>=<0|1>" for presence entries, "trash" for a trash put.
QStringList described(const PresenceReconciliation& result) {
  QStringList lines;
  for (const CatalogEntry& entry : result.entries) {
    if (entry.op == CatalogOp::presence) {
      lines << QStringLiteral("%1=%2").arg(entry.device->at(0)).arg(*entry.has ? 1 : 0);
    } else {
      // An entry that is neither presence nor put prints as "other", so an unexpected del fails
      // the comparison instead of passing as a trash put.
      lines << (entry.op == CatalogOp::put ? "trash" : "other");
    }
  }
  return lines;
}

// shape changes the inputs after the defaults are set; left empty, the case runs with an
// authorized, loaded library that has no local ids, so the record's file counts as deleted here.
struct PresenceCase {
  const char* name;
  std::vector<std::pair<QString, bool>> presence;
  std::function<void(PresenceInputs&)> shape;
  QStringList expected;
  std::optional<qint64> trashedAt = {};
  bool deleted = false;
};

TEST(ReconcilePresenceTest, Table) {
  auto known = [](std::initializer_list<QString> ids) {
    // The ids are copied into a set held by the returned lambda, because the array behind an
    // initializer_list does not outlive the call expression while the cases run later.
    return [set = QSet<QString>(ids)](PresenceInputs& in) { in.knownDevices = set; };
  };
  auto local = [](PresenceInputs& in) { in.localIds = {kId}; };
  // Withdrawals of unknown devices come first, then the entry of this device, then the trash put.
  // With marks for a and c and only a known, c is withdrawn and no longer counts as a holder, so
  // the result is "c=0", "a=0", "trash". If b is known and present, the trash put is left out.
  // Where knownDevices is never set, no other device is withdrawn.
  const std::vector<PresenceCase> cases = {
      {"unknown device withdrawn",
       {{kGoneDevice, true}, {kMe, true}},
       [&](PresenceInputs& in) {
         // A case has one shape, so two helpers are called in turn here, each setting its own
         // field.
         known({kMe})(in);
         local(in);
       },
       {"c=0"},
       {},
       false},
      {"device list unknown: nobody withdrawn",
       {{kGoneDevice, true}, {kMe, true}},
       local,
       {},
       {},
       false},
      {"a local copy is claimed", {}, local, {"a=1"}, {}, false},
      {"a claimed local copy stays", {{kMe, true}}, local, {}, {}, false},
      {"deleted, nobody else: absence and trash", {{kMe, true}}, {}, {"a=0", "trash"}, {}, false},
      {"deleted, another holder: absence only",
       {{kMe, true}, {kOther, true}},
       known({kMe, kOther}),
       {"a=0"},
       {},
       false},
      {"deleted, the other holder left the account",
       {{kMe, true}, {kGoneDevice, true}},
       known({kMe}),
       {"c=0", "a=0", "trash"},
       {},
       false},
      {"another device's withdrawn mark counts for nothing",
       {{kMe, true}, {kOther, false}},
       known({kMe, kOther}),
       {"a=0", "trash"},
       {},
       false},
      {"access not authorized: nothing",
       {{kMe, true}},
       [](PresenceInputs& in) { in.accessAuthorized = false; },
       {},
       {},
       false},
      {"library not loaded: nothing",
       {{kMe, true}},
       [](PresenceInputs& in) { in.libraryLoaded = false; },
       {},
       {},
       false},
      {"already in the cloud trash: no second put", {{kMe, true}}, {}, {"a=0"}, kNow - 5, false},
      {"kept: a file not hashed yet may hold it",
       {{kMe, true}},
       [](PresenceInputs& in) { in.keepIds = {kId}; },
       {},
       {},
       false},
      {"not a trash candidate",
       {{kMe, true}},
       [](PresenceInputs& in) { in.trashCandidates = QSet<QString>{}; },
       {"a=0"},
       {},
       false},
      {"a trash candidate",
       {{kMe, true}},
       [](PresenceInputs& in) { in.trashCandidates = QSet<QString>{kId}; },
       {"a=0", "trash"},
       {},
       false},
      {"never claimed and not here: nothing", {{kOther, true}}, {}, {}, {}, false},
      {"a deleted record: nothing", {{kMe, true}}, {}, {}, {}, true},
  };
  for (const PresenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    PresenceInputs in;
    in.snapshot = snapshotWith(c.presence, c.trashedAt, c.deleted);
    in.thisDevice = kMe;
    in.libraryLoaded = true;
    in.accessAuthorized = true;
    in.now = kNow;
    int stamps = 0;
    // The lambda refers to the counter of this round, so stamps start at s1 in each case. in must
    // not outlive that counter.
    in.nextStamp = [&stamps] { return QStringLiteral("s%1").arg(++stamps); };
    // Runs after the defaults, which would otherwise overwrite its changes. The test for an empty
    // function is needed because calling one throws std::bad_function_call.
    if (c.shape) c.shape(in);
    const PresenceReconciliation result = reconcilePresence(in);
    EXPECT_EQ(described(result), c.expected);
    // trashedIds has to agree with the entries: it names the record exactly when a trash put is
    // expected.
    EXPECT_EQ(result.trashedIds, c.expected.contains("trash") ? QStringList{kId} : QStringList{});
    // Each entry takes a new stamp, in order.
    for (std::size_t i = 0; i < result.entries.size(); ++i)
      EXPECT_EQ(result.entries[i].hlc, QStringLiteral("s%1").arg(i + 1));
  }
}

TEST(ReconcilePresenceTest, TheTrashPutKeepsTheRecordAndMarksItTrashedByPresenceNow) {
  PresenceInputs in;
  in.snapshot = snapshotWith({{kMe, true}});
  in.thisDevice = kMe;
  in.libraryLoaded = in.accessAuthorized = true;
  in.now = kNow;
  // A constant stamp will do, since this test looks only at the payload.
  in.nextStamp = [] { return QStringLiteral("s"); };
  const PresenceReconciliation result = reconcilePresence(in);
  // The first entry withdraws this device and the second is the trash put, so the size must be
  // right before the second is read.
  ASSERT_EQ(result.entries.size(), 2u);
  const CatalogEntry& put = result.entries[1];
  EXPECT_EQ(put.entity, "media");
  EXPECT_EQ(put.key, kId);
  const std::optional<CatalogMedia> record = catalogMediaFromJson(*put.data);
  ASSERT_TRUE(record.has_value());
  CatalogMedia expected = sampleMedia();
  expected.trashedAt = kNow;
  expected.trashedBy = database::TrashedBy::presence;
  // Comparing the whole record shows that the put changes nothing but the two trash fields.
  EXPECT_EQ(*record, expected);
}

TEST(ReconcilePresenceTest, UnknownPresentDevicesAreHoldersOfLiveRecordsOnly) {
  // kMe is left out as this device and kGoneDevice because its mark is withdrawn, which leaves
  // only kOther.
  const CatalogSnapshot live = snapshotWith({{kMe, true}, {kOther, true}, {kGoneDevice, false}});
  EXPECT_EQ(unknownPresentDevices(live, {}, kMe), QSet<QString>{kOther});
  EXPECT_TRUE(unknownPresentDevices(live, {kOther}, kMe).isEmpty());
  // kOther still has a present mark here, but the record itself is deleted, so no holder is
  // reported.
  const CatalogSnapshot gone = snapshotWith({{kOther, true}}, {}, true);
  EXPECT_TRUE(unknownPresentDevices(gone, {}, kMe).isEmpty());
}

// An empty assetId stands for a departure with no item to look up, which leaves only the size to
// go by.
database::LibraryDepartureRow departure(const QString& contentId, qint64 size,
                                        std::optional<QString> assetId) {
  database::LibraryDepartureRow row;
  row.contentId = contentId;
  row.size = size;
  row.assetId = std::move(assetId);
  row.departedAt = QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC);
  return row;
}

TEST(SortDeparturesTest, Table) {
  auto print = [](const QString& asset, const QString& contentId) {
    database::MediaFingerprint fingerprint;
    fingerprint.assetId = asset;
    fingerprint.contentId = contentId;
    return fingerprint;
  };
  const QString a = QString(64, u'a'), b = QString(64, u'b'), c = QString(64, u'c'),
                d = QString(64, u'd'), e = QString(64, u'e'), f = QString(64, u'f');
  const std::vector<database::LibraryDepartureRow> rows = {
      departure(a, 100, std::nullopt),  // gone, and an unhashed file has its size: undecided
      departure(b, 200, std::nullopt),  // gone, no file of its size: gone
      departure(c, 300, "f:3"),         // its item back with the same content: settled
      departure(d, 400, "f:4"),         // its item now holds other content: gone
      departure(e, 500, "f:5"),         // its item not hashed yet: undecided
      departure(f, 600, "f:6"),         // its item is no library item any more: gone
  };
  // f:3 has the content of its departed row and settles it, while f:4 now has other content, so
  // its row is gone. f:5 and f:8 are missing here, which makes them unhashed files.
  const QHash<QString, database::MediaFingerprint> prints = {
      {"f:3", print("f:3", c)},
      {"f:4", print("f:4", QString(64, u'9'))},
      {"f:7", print("f:7", QString(64, u'8'))}};
  // f:8 has the 100 bytes of row a and no fingerprint, so it may still be that file and a stays
  // undecided. f:7 has the 200 bytes of row b but is hashed with other content, so b is gone. f:5
  // keeps its row undecided through its item key even though 501 differs from 500. f:6 is not
  // listed at all, so its row is gone.
  const QHash<QString, qint64> sizes = {
      {"f:3", 300}, {"f:4", 401}, {"f:5", 501}, {"f:7", 200}, {"f:8", 100}};
  const DepartureSorting sorting = sortDepartures(rows, prints, sizes);
  EXPECT_EQ(sorting.check.gone, (QSet<QString>{b, d, f}));
  EXPECT_EQ(sorting.check.undecided, (QSet<QString>{a, e}));
  // Settled rows are returned beside the check and appear in neither of its two sets.
  EXPECT_EQ(sorting.settled, QStringList{c});
  // Without departures the check is empty, whatever files and fingerprints are passed.
  EXPECT_EQ(sortDepartures({}, prints, sizes).check, DepartureCheck{});
}

}  // namespace
}  // namespace vellora::backup
