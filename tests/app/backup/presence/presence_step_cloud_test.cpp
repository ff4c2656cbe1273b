// The presence step of a backup cycle on the fake cloud, over real library and catalog files
// whose departures the library's own recorder wrote: settled, undecided and gone content, the
// device list, and a kill between the hand-over to the uploader and the departure rows' delete.

#include "tests/app/backup/storage_cloud_fixture.h"

#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/presence/presence_step.h"
#include "app/cloud/account/account_api.h"
#include "app/database/library_index_dao.h"
#include "app/library/departure_recorder.h"
#include "tests/app/backup/presence/presence_rig.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>

namespace vellora::testing {
namespace {

using database::CatalogEntry;
using database::CatalogOp;

// These patterns go to requestsOf with {app} left as it stands; they name routes, not addresses
// that could be requested.
const QString kTrashRoute = QStringLiteral("POST /v1/media/{app}/trash");
const QString kChangesRoute = QStringLiteral("POST /v1/media/{app}/changes");

// The app's own library index spec is copied and only its folder callback is replaced, so a test
// computer gets the same tables as the app but in its own folder. The copy matters: the folder is
// set on the new spec and the one the app's connection points to stays as it was.
database::DatabaseConnection presenceLibraryConnection(const QString& folder) {
  database::DatabaseConnection app = database::openLibraryIndexConnection();
  auto spec = std::make_shared<database::DatabaseSpec>(*app.spec);
  spec->folder = [folder] { return folder; };
  return {std::move(spec), false, {}};
}

// Everything is derived from n, so a test can tell records apart by number: n = 3 gives IMG_3.JPG,
// 3000 bytes, taken at 1700000000003, under the content id that ends in 3. The number is written
// in hex, so record 501 has an id ending in 1f5.
CatalogEntry recordOf(int n, const QString& stamp) {
  database::CatalogMedia media;
  media.takenAt = 1'700'000'000'000 + n;
  media.mime = "image/jpeg";
  media.name = QStringLiteral("IMG_%1.JPG").arg(n);
  media.size = 1000 * n;
  return {CatalogOp::put,
          "media",
          contentIdOfNumber(n),
          stamp,
          backup::catalogMediaToJson(media),
          {},
          {}};
}
// A claim is an entry of its own beside the record: it has the same collection and content id but
// no payload, and only the device and the flag say something. A record can therefore carry marks
// of several devices, each changed without rewriting the photo's data.
CatalogEntry presenceOf(int n, const QString& device, bool has, const QString& stamp) {
  return {CatalogOp::presence, "media", contentIdOfNumber(n), stamp, {}, device, has};
}

// One computer: its catalog and library files in a folder, the departure recorder, the step.
struct PresenceComputer {
  // The step gets the listing as a callback over this object, so what a test puts into listed,
  // access or loaded counts from the next cycle on. The callback holds the address of this object,
  // which therefore has to be built in place and must not be moved.
  PresenceComputer(const QString& folder, cloud::SyncHttpClient& http,
                   backup::ObjectTransferClient& transfers, kit::ManualTimerScheduler& timers,
                   core::ManualClock& wall, const QString& deviceId)
      : device(folder, http, transfers, timers, wall, deviceId),
        libraryDb(presenceLibraryConnection(folder)),
        departures(libraryDb, device.store, wall),
        step(
            device.store, device.uploader, device.api, [this] { return listing(); }, wall) {}

  // The state is built afresh on each call from the three plain fields below. An item carries
  // nothing but its key, so size and content have to come from the two databases.
  library::LibraryIndexState listing() const {
    std::vector<library::MediaEntry> items;
    for (const QString& key : listed) {
      library::MediaEntry::Fields fields;
      fields.key = key;
      items.emplace_back(fields);
    }
    return {library::IndexItemList(std::move(items)), access, loaded};
  }
  // A library file of `size` bytes, listed; hashed to content `content` unless 0.
  void addFile(int n, qint64 size, int content) {
    // The file shows up in three places: the library table, the listing and, when its content is
    // known, the catalog's fingerprints. With content 0 the third is left out, which makes a file
    // whose size is known and whose content is not.
    const QString key = itemKeyOf(n);
    await(dao.insertLibraryItems(
        {database::testing::imageRow(key, "root", QStringLiteral("IMG_%1.JPG").arg(n),
                                     QDateTime::fromSecsSinceEpoch(1'700'000'000 + n), size)}));
    listed << key;
    if (content != 0) device.fingerprint(key, contentIdOfNumber(content), size);
  }
  // The scan found the file gone: its departure recorded, the item dropped.
  void removeFile(int n) {
    // The departure is noted while the library row still exists; after that the row and the
    // listing entry go. Once this returns, the departure row is what still tells of the file in
    // the library database.
    const QString key = itemKeyOf(n);
    await(departures.noteDepartures({key}));
    await(dao.deleteLibraryItemsInTransaction({key}));
    listed.removeAll(key);
  }
  // Only the last hex digit of each content id is kept, which is enough for contents 1 to 15;
  // content 17 would read as 1 too. Sorting makes the result independent of the order in which the
  // rows were stored.
  QStringList departureRows() {
    QStringList rows;
    for (const database::LibraryDepartureRow& row : await(departureStore.loadDepartures()))
      rows << row.contentId.right(1);
    rows.sort();
    return rows;
  }
  // This is kept out of the constructor so that a test can install another departure store
  // instead. The step is given pointers to members of this object.
  void wire() { step.setDepartureSource(&departureStore, &sizes); }
  // The device's presence flag on the record, none without a mark.
  std::optional<bool> markOf(int n, const QString& deviceId) {
    // The entry is copied out of the snapshot, so it stays valid after the temporary snapshot is
    // gone. The result has three values: true for a claim, false for a withdrawn one, none when
    // the device never spoke about this content.
    const database::CatalogMediaEntry entry =
        device.uploader.snapshot().media().value(contentIdOfNumber(n));
    for (const auto& [id, mark] : entry.presence) {
      if (id == deviceId) return mark.has;
    }
    return std::nullopt;
  }

  // Members are built in the order they are declared here, whatever the constructor's list says.
  // The recorder and the step take references to the device's store and to the library database,
  // so those two have to stand above them; the step comes last and is destroyed first.
  PresenceDevice device;
  database::LibraryIndexDatabase libraryDb;
  database::LibraryIndexDao dao{libraryDb};
  library::DepartureRecorder departures;
  backup::DepartureStore departureStore{libraryDb};
  // Planning's sizes as the library answers them.
  backup::ItemSizesOf sizes{[this] {
    // Every row is read, hashed or not. That is how an unhashed file can hold back a departure:
    // its size is in this map although no content id is known for it.
    return libraryDb.run([](database::Session& s) {
      QHash<QString, qint64> all;
      s.forEachRow(
          "SELECT id, size FROM library_item_model", {},
          [&all](const database::RowCursor& row) { all.insert(row.text(0), row.integer(1)); });
      return all;
    });
  }};
  // This is the library as the step is told of it, held apart from the table; addFile and
  // removeFile change both together.
  QStringList listed;
  library::MediaAccess access = library::MediaAccess::authorized;
  bool loaded = true;
  backup::PresenceReconciliationStep step;
};

// Each test gets one computer signed in to the fake cloud under the session's own account, token
// and device id, with an empty library and its departure source connected.
class PresenceStepCloudTest : public StorageCloudFixture {
 protected:
  void SetUp() override {
    StorageCloudFixture::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be asked
    // for here; otherwise the client and transfers would be dereferenced without having been made.
    if (HasFatalFailure()) return;
    me.emplace(folder.path(), *client, *transfers, timers, now, session.deviceId);
    me->device.bind(session.accountId, session.accessToken);
    me->wire();
  }
  void TearDown() override {
    // The computer holds references to the base fixture's client and transfers, so it has to go
    // before they do.
    me.reset();
    StorageCloudFixture::TearDown();
  }
  // Records of these contents in the account's catalog, each claimed by this computer.
  void backedUp(std::initializer_list<int> contents) {
    // Each content gets two entries, the record and this device's claim. The flush at the end
    // sends them, so what is pending afterwards comes from the step under test.
    std::vector<CatalogEntry> entries;
    for (int n : contents) {
      entries.push_back(recordOf(n, "0001"));
      entries.push_back(presenceOf(n, session.deviceId, true, "0001"));
    }
    await(me->device.uploader.addEntries(entries));
    await(me->device.uploader.flush());
  }

  // The clock starts at the real time but moves only when a test advances it, which lets a trash
  // time be compared exactly.
  core::ManualClock now{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{now};
  QTemporaryDir folder;
  std::optional<PresenceComputer> me;
};

// The three contents take the three ways a departure can end: 1 is still in the library, so its
// row is dropped; 2 cannot be decided yet, so its row stays; 3 is really gone, so its mark is
// withdrawn and it is trashed.
TEST_F(PresenceStepCloudTest, DeparturesAreSettledKeptOrHandedOnAsTheLibraryShows) {
  me->addFile(1, 1000, 1);
  me->addFile(2, 2000, 2);
  me->addFile(3, 3000, 3);
  backedUp({1, 2, 3});
  // 1 changed on disk and hashed again to the same content; 2 gone while an unhashed file of
  // its size is there; 3 gone for good.
  await(me->departures.noteChanges({itemKeyOf(1)}));
  // The change has written a departure row for content 1 although the file never left. This new
  // fingerprint with the same content is what lets the step see that nothing departed.
  me->device.fingerprint(itemKeyOf(1), contentIdOfNumber(1), 1000);
  me->removeFile(2);
  // File 5 has the 2000 bytes of the removed file 2 and no content id, so it may be the same photo
  // under another key. Until it is hashed, content 2 must not be declared absent.
  me->addFile(5, 2000, 0);
  me->removeFile(3);
  ASSERT_EQ(me->departureRows(), (QStringList{"1", "2", "3"}));
  me->step.setDeviceIds(QSet<QString>{session.deviceId});
  clearLog();

  // Nothing is declared absent while the index loads or access is not granted.
  for (const auto& [loaded, access] : {std::pair{false, library::MediaAccess::authorized},
                                       std::pair{true, library::MediaAccess::limited}}) {
    // Each round breaks one condition and keeps the other, so either one alone has to hold the
    // step back. Settling content 1 is allowed even then, since it says that something is present,
    // not that it is absent.
    me->loaded = loaded;
    me->access = access;
    await(me->step.reconcilePresence());
    EXPECT_TRUE(me->device.uploader.state().pendingChanges.empty());
    EXPECT_EQ(me->departureRows(), (QStringList{"2", "3"}));  // 1 settled at once
  }
  EXPECT_EQ(requestsOf(kTrashRoute), 0);

  me->loaded = true;
  me->access = library::MediaAccess::authorized;
  await(me->step.reconcilePresence());
  EXPECT_EQ(me->departureRows(), QStringList{"2"});
  // The request has already gone out when reconcilePresence returns: the count and the empty
  // pendingTrash are both checked before the flush below.
  EXPECT_EQ(requestsOf(kTrashRoute), 1);
  EXPECT_TRUE(me->device.uploader.state().pendingTrash.empty());
  await(me->device.uploader.flush());
  EXPECT_EQ(me->markOf(3, session.deviceId), std::optional<bool>(false));
  EXPECT_EQ(me->markOf(1, session.deviceId), std::optional<bool>(true));
  EXPECT_EQ(me->markOf(2, session.deviceId), std::optional<bool>(true));
  const auto trashed = me->device.uploader.snapshot().media().value(contentIdOfNumber(3)).media;
  ASSERT_TRUE(trashed.has_value());
  EXPECT_EQ(trashed->trashedBy, database::TrashedBy::presence);
  // Equality is exact because the manual clock has not moved since the step ran.
  EXPECT_EQ(trashed->trashedAt, now.now().toMSecsSinceEpoch());
  EXPECT_FALSE(me->device.uploader.snapshot()
                   .media()
                   .value(contentIdOfNumber(2))
                   .media->trashedAt.has_value());

  // A second cycle finds nothing more to say.
  clearLog();
  // The kept row of content 2 is looked at again and is still undecided; the withdrawal of content
  // 3 must not be repeated, as its mark is already false.
  await(me->step.reconcilePresence());
  EXPECT_TRUE(me->device.uploader.state().pendingChanges.empty());
  EXPECT_EQ(requestsOf(kTrashRoute), 0);
  EXPECT_EQ(me->departureRows(), QStringList{"2"});
}

// The set of ids lacks the stranger in both rounds, yet that alone withdraws nothing. The step
// needs a device list from the provider, and when that request fails it leaves the mark alone and
// forgets the ids it had.
TEST_F(PresenceStepCloudTest, ADeviceMissingFromTheListIsWithdrawnUnlessTheListFails) {
  const QString stranger = QString(32, u'e');
  me->addFile(1, 1000, 1);
  await(me->device.uploader.addEntries({recordOf(1, "0001"),
                                        presenceOf(1, session.deviceId, true, "0001"),
                                        presenceOf(1, stranger, true, "0001")}));
  await(me->device.uploader.flush());
  cloud::AccountApi accounts(*client);
  me->step.setDeviceIdProvider([&] {
    return backup::listBackupDevices([&] { return accounts.listDevices(session.accessToken); });
  });

  me->step.setDeviceIds(QSet<QString>{session.deviceId});
  // The fault is spent on the first cycle's request; the second cycle gets a proper list without
  // anything being lifted.
  fault("GET /v1/me/devices", {{"status", 500}, {"message", "internal"}});
  await(me->step.reconcilePresence());
  EXPECT_FALSE(me->step.deviceIds().has_value());
  EXPECT_TRUE(me->device.uploader.state().pendingChanges.empty());

  // The ids are set again because the failed cycle has left none.
  me->step.setDeviceIds(QSet<QString>{session.deviceId});
  await(me->step.reconcilePresence());
  EXPECT_EQ(me->step.deviceIds(), QSet<QString>{session.deviceId});
  EXPECT_EQ(me->markOf(1, stranger), std::optional<bool>(false));
  EXPECT_EQ(me->markOf(1, session.deviceId), std::optional<bool>(true));
  // The one change is the stranger's withdrawal. It is not sent yet, but the snapshot read above
  // already shows it.
  EXPECT_EQ(me->device.uploader.state().pendingChanges.size(), 1u);
}

// The library is empty, loaded and fully accessible, so all 501 claimed contents are absent. At
// 500 ids a request, that makes one full request and one with a single id.
TEST_F(PresenceStepCloudTest, PresenceTrashGoesInRequestsOfAtMostFiveHundredIds) {
  me->step.setDepartureSource(nullptr, nullptr);  // no departures: any absence may trash
  std::vector<CatalogEntry> entries;
  for (int n = 1; n <= 501; ++n) {
    entries.push_back(recordOf(n, "0001"));
    entries.push_back(presenceOf(n, session.deviceId, true, "0001"));
  }
  await(me->device.uploader.addEntries(entries));
  await(me->device.uploader.flush());
  clearLog();
  await(me->step.reconcilePresence());
  EXPECT_EQ(requestsOf(kTrashRoute), 2);
  EXPECT_TRUE(me->device.uploader.state().pendingTrash.empty());
  EXPECT_TRUE(me->device.uploader.state().pendingChanges.empty());
  const auto last = me->device.uploader.snapshot().media().value(contentIdOfNumber(501)).media;
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->trashedBy, database::TrashedBy::presence);
}

// The departure rows' delete that never comes back: the process dies on it.
class DyingDepartureStore final : public backup::DepartureStore {
 public:
  using DepartureStore::DepartureStore;
  // SIGKILL cannot be caught, so no destructor or clean-up runs and the files keep just what had
  // been committed before the delete. That is the moment the parent test examines.
  QCoro::Task<> deleteDepartures(QStringList) override {
    ::kill(::getpid(), SIGKILL);
    // This is never reached, but it makes the function a coroutine, which its return type needs.
    co_return;
  }
};

// The child of the kill test: one photo backed up and then deleted from the library; the step
// hands its withdrawal and trash to the uploader and dies deleting the departure row.
TEST(PresenceStepKillChild, HandsOnThenDies) {
  const QString account = qEnvironmentVariable("VELLORA_PRESENCE_CHILD_ACCOUNT");
  // In an ordinary run of the whole binary the variable is not set and the case is skipped;
  // otherwise it would kill the test run itself.
  if (account.isEmpty()) GTEST_SKIP() << "started by the kill test";
  const QList<QSslCertificate> ca =
      QSslCertificate::fromPath(qEnvironmentVariable("VELLORA_PRESENCE_CHILD_CA"));
  cloud::SyncHttpClient http(qEnvironmentVariable("VELLORA_PRESENCE_CHILD_API"), ca);
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers(counter, ca);
  core::ManualClock wall{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{wall};
  PresenceComputer computer(qEnvironmentVariable("VELLORA_PRESENCE_CHILD_FOLDER"), http, transfers,
                            timers, wall, qEnvironmentVariable("VELLORA_PRESENCE_CHILD_DEVICE"));
  computer.device.bind(account, qEnvironmentVariable("VELLORA_PRESENCE_CHILD_TOKEN"));
  DyingDepartureStore dying(computer.libraryDb);
  // The dying store is installed in place of wire(), with the usual sizes, so the cycle runs as
  // normal up to the delete.
  computer.step.setDepartureSource(&dying, &computer.sizes);
  computer.addFile(1, 1000, 1);
  await(computer.device.uploader.addEntries(
      {recordOf(1, "0001"), presenceOf(1, computer.device.access.device, true, "0001")}));
  // The record and the claim are sent before the photo goes, so the cycle below has a claim to
  // withdraw.
  await(computer.device.uploader.flush());
  computer.removeFile(1);
  await(computer.step.reconcilePresence());
  // Reached only if the step returned without deleting departure rows; the parent looks for this
  // failure in the output.
  ADD_FAILURE() << "still alive";
}

// The step hands its work to the uploader first and deletes the departure rows after. A kill in
// between leaves rows whose work is already done, so the next start has to recognise this and
// clear them without a second request.
TEST_F(PresenceStepCloudTest, AKillBeforeTheDepartureRowsGoSendsNothingTwice) {
  QTemporaryDir childFolder;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELLORA_PRESENCE_CHILD_ACCOUNT", session.accountId);
  env.insert("VELLORA_PRESENCE_CHILD_TOKEN", session.accessToken);
  env.insert("VELLORA_PRESENCE_CHILD_DEVICE", session.deviceId);
  env.insert("VELLORA_PRESENCE_CHILD_FOLDER", childFolder.path());
  env.insert("VELLORA_PRESENCE_CHILD_CA", peers.caFile);
  env.insert("VELLORA_PRESENCE_CHILD_API", peers.api);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child is this same test binary, narrowed to one case by the filter; the environment above
  // makes it act as the same account and device on the same fake cloud.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PresenceStepKillChild.*"});
  ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60'000));
  const QByteArray output = child.readAll();
  // QProcess reports death by a signal as a crash exit, so here the crash is the wanted outcome.
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
  // A crash alone would prove little: this line shows that the child got as far as the case, and
  // the next check that no expectation failed before the kill.
  ASSERT_TRUE(output.contains("[ RUN      ] PresenceStepKillChild.HandsOnThenDies"))
      << output.toStdString();
  ASSERT_FALSE(output.contains("Failure")) << output.toStdString();
  EXPECT_EQ(requestsOf(kTrashRoute), 1);
  // The child's change requests are counted as they stand, to show later that the restart adds
  // none.
  const int slices = requestsOf(kChangesRoute);

  // The restarted computer takes over the same session and device id, so the unused one is let go
  // first.
  me.reset();
  PresenceComputer restarted(childFolder.path(), *client, *transfers, timers, now,
                             session.deviceId);
  restarted.device.bind(session.accountId, session.accessToken);
  restarted.wire();
  // The row survived the kill, and the mark read next is already false: the hand-over was on disk
  // before the delete was tried.
  ASSERT_EQ(restarted.departureRows(), QStringList{"1"});
  EXPECT_EQ(restarted.markOf(1, session.deviceId), std::optional<bool>(false));
  await(restarted.step.reconcilePresence());
  await(restarted.device.uploader.flush());
  EXPECT_TRUE(restarted.departureRows().isEmpty());
  // Both counts are where the child left them, so the second cycle cleared the row from local
  // knowledge alone.
  EXPECT_EQ(requestsOf(kTrashRoute), 1);
  EXPECT_EQ(requestsOf(kChangesRoute), slices);
  EXPECT_TRUE(restarted.device.uploader.state().pendingChanges.empty());
  EXPECT_TRUE(restarted.device.uploader.state().pendingTrash.empty());
}

}  // namespace
}  // namespace vellora::testing
