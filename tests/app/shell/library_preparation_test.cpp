/*
 * Drives the library's preparation from the stored preferences to a ready or failed status, with
 * fakes whose delays set which step ends first. A successful preparation hands the cache limit to
 * the library, starts it, gives the index a bounded time for its first page, tells the root view,
 * and has the wiring, sync and coordinator started once. PreparationRig joins these parts around
 * one preferences file and records what the callbacks saw. Three tests use a real library instead
 * of the fakes, for the byte limit, the trimming of a full cache and the backup engine's
 * read-outs.
 */
#include "app/shell/library_preparation.h"
#include "app/backup/engine/backup_engine.h"
#include "app/shell/app_root_services.h"
#include "app/shell/backup_services.h"
#include "app/shell/window_service.h"
#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/backup/media_session_fixture.h"

#include "tests/app/library/library_rig.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace vellora;
using namespace vellora::shell;
using vellora::library::MediaAccess;
using vellora::testing::await;
using vellora::testing::LogCapture;

namespace {

// Log lines end in this type's name, "StartFailed", not in its message "start failed", so renaming
// the class changes the texts the tests expect.
class StartFailed : public std::runtime_error {
 public:
  StartFailed() : std::runtime_error("start failed") {}
};

// A library whose start fails while `failStart` holds.
struct FakeLibrary final : PreparationLibrary {
  QCoro::Task<> setThumbnailLimit(qint64 bytes) override {
    limits << bytes;
    if (!failLimit) co_return;
    // Longer than the 1 ms of start(), so the failure arrives once the library has already
    // started.
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    throw StartFailed();
  }
  QCoro::Task<> start() override {
    // Suspends before it does anything, so a caller gets control back before the start has ended;
    // ARootGoneMeanwhileIsNotTold deletes its root in that gap.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++starts;
    if (failStart) throw StartFailed();
  }
  QList<qint64> limits;
  int starts = 0;
  bool failStart = false;
  bool failLimit = false;
};

// An index whose first page arrives after `firstPageMs`.
struct FakeIndex final : SplashIndex {
  QCoro::Task<MediaAccess> mediaAccess() override {
    if (accessFails) throw StartFailed();
    co_return access;
  }
  QCoro::Task<> ready() override {
    ++loads;
    co_return;
  }
  QCoro::Task<> firstPage() override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(firstPageMs));
    // Counted after the delay, so 0 pages with 1 load means that the page is still on its way.
    ++pages;
  }
  MediaAccess access = MediaAccess::authorized;
  bool accessFails = false;
  int firstPageMs = 0;
  int loads = 0;
  int pages = 0;
};

// The root view's side: preferences over a real file, the guard and the service starts.
struct PreparationRig {
  explicit PreparationRig(PreparationLibrary& library, const QString& cacheLimit = {}) {
    if (!cacheLimit.isEmpty()) {
      await(store.setString(DesktopPreferences::kThumbsCacheLimitMb, cacheLimit));
    }
    preparation = std::make_unique<LibraryPreparation>(desktop, library, splash, services);
  }

  // The deferred starts run on after a preparation; they end before the rig goes.
  ~PreparationRig() {
    if (services.started()) {
      // The start callbacks capture this rig and append to `started`; the coordinator is the last
      // of them. Without a successful preparation none runs, so there is nothing to wait for.
      vellora::testing::spinUntil([this] { return started.contains("coordinator"); });
    }
  }

  DesktopAppStatus prepare() {
    return await(preparation->prepareLibrary(&root, [this](DesktopAppStatus s) { shown << s; }));
  }

  // Declared in the order of use: the store needs the folder, the splash its index, the services
  // their guard. Destruction runs backwards, so the preparation goes first and the folder last.
  QTemporaryDir dir;
  PreferenceStore store{std::make_shared<PreferencesFile>(dir.filePath("preferences.json"))};
  DesktopPreferences desktop{store};
  FakeIndex index;
  SplashWarmUp splash{index};
  WindowService window{[] { return nullptr; }};
  WindowCloseGuard guard{window};
  QStringList started;
  ServiceStart services{[this] { started << "wiring"; }, guard,
                        []() -> QCoro::Task<bool> { co_return true; },
                        [this]() -> QCoro::Task<> {
                          // The delay gives the order a meaning: a coordinator that didn't wait
                          // for the sync would be noted 5 ms before it.
                          co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                          started << "sync";
                        },
                        [this]() -> QCoro::Task<> {
                          started << "coordinator";
                          co_return;
                        }};
  QObject root;
  QList<DesktopAppStatus> shown;
  std::unique_ptr<LibraryPreparation> preparation;
};

TEST(LibraryPreparationTest, TheCacheLimitReachesTheLibraryInBytes) {
  // A megabyte is 1,000,000 bytes here, so "500" gives 500,000,000. "3000" is no accepted size and
  // ends at the same 2,000,000,000 as an unset preference, while "10000" is taken as it stands.
  for (const auto& [stored, bytes] :
       {std::pair{"3000", 2'000'000'000LL}, std::pair{"500", 500'000'000LL},
        std::pair{"10000", 10'000'000'000LL}, std::pair{"", 2'000'000'000LL}}) {
    SCOPED_TRACE(stored);
    vellora::testing::LibraryRig library;
    LibraryServicePreparation service(*library.service);
    PreparationRig rig(service, stored);
    EXPECT_EQ(rig.prepare(), DesktopAppStatus::ready);
    EXPECT_EQ(library.cache->limitBytes(), bytes);
    EXPECT_TRUE(library.service->started());
  }
}

// Holds the thumbnail cache's first opening of its folder (and so its listing) on the cache's
// worker until opened; opens on destruction so that the cache can go.
class ThumbnailLoadGate {
 public:
  ~ThumbnailLoadGate() { open(); }
  std::function<void()> hold() {
    return [this] {
      std::unique_lock lock(mutex_);
      // The predicate covers both a spurious wake-up and an open() that came before the wait,
      // which then doesn't block at all.
      opened_.wait(lock, [this] { return open_; });
    };
  }
  void open() {
    {
      // Set under the lock, so the change can't fall between the waiter's test of the flag and its
      // sleep and leave it asleep.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A full cache from an earlier run: two 300 MB thumbnails (sparse: their size costs no disk),
// "old" last used before "recent".
void fillThumbnailFolder(const QString& folder, const QString& old, const QString& recent) {
  QJsonObject times;
  qint64 lastUse = 1'700'000'000'000;
  for (const QString& name : {old, recent}) {
    QDir().mkpath(QFileInfo(folder + '/' + name).path());
    QFile file(folder + '/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(300'000'000));
    // `old` gets the base value and `recent` one more; that difference of 1 decides which file is
    // trimmed.
    times.insert(name, lastUse++);
  }
  QFile index(folder + "/index.json");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write(QJsonDocument(times).toJson(QJsonDocument::Compact));
}

TEST(LibraryPreparationTest, TheStartGoesOnWhileTheCachesIndexLoadsAndTheLimitTrimsAfter) {
  using vellora::library::thumbnailFileBase;
  const QString old = thumbnailFileBase("f:3f000000000000000000000000000001", 512) + ".jpg";
  const QString recent = thumbnailFileBase("f:b1000000000000000000000000000002", 512) + ".jpg";
  // A raw pointer first, because the options need the hook before the rig exists, while the owner
  // has to be declared after the rig. Locals are destroyed in reverse, so the gate opens before
  // the rig is torn down and its worker isn't left waiting.
  ThumbnailLoadGate* gate = new ThumbnailLoadGate;
  vellora::testing::LibraryRigOptions options;
  options.beforeThumbnailFolder = gate->hold();
  vellora::testing::LibraryRig library(std::move(options));
  // Opened before the rig goes, whatever fails below.
  const std::unique_ptr<ThumbnailLoadGate> opening(gate);
  const QString folder = library.thumbsDir.path();
  fillThumbnailFolder(folder, old, recent);
  LibraryServicePreparation service(*library.service);
  PreparationRig rig(service, "500");

  auto preparing =
      rig.preparation->prepareLibrary(&rig.root, [&](DesktopAppStatus s) { rig.shown << s; });
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return !rig.shown.isEmpty(); }));
  EXPECT_EQ(rig.shown, QList{DesktopAppStatus::ready});
  EXPECT_TRUE(library.service->started());
  EXPECT_EQ(library.cache->limitBytes(), 500'000'000);
  // The limit is known although the folder has not been listed; nothing can be trimmed yet, so the
  // older file is still there.
  EXPECT_EQ(library.cache->folderListings(), 0);
  EXPECT_TRUE(QFileInfo::exists(folder + '/' + old));

  // The load ends: 600 MB is over the limit, so the older file goes (target 450 MB).
  gate->open();
  EXPECT_EQ(await(std::move(preparing)), DesktopAppStatus::ready);
  // Two files of 300 MB make 600 MB, over the limit of 500. Removing the older leaves 300, already
  // under the 450 target, so the trimming stops there.
  EXPECT_EQ(await(library.cache->totalBytes()), 300'000'000);
  EXPECT_EQ(library.cache->folderListings(), 1);
  EXPECT_FALSE(QFileInfo::exists(folder + '/' + old));
  EXPECT_TRUE(QFileInfo::exists(folder + '/' + recent));
  QFile index(folder + "/index.json");
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(index.readAll()).object().keys(), QStringList{recent});
}

TEST(LibraryPreparationTest, ALimitThatFailsAfterTheStartIsLoggedAndTheLibraryStaysReady) {
  FakeLibrary library;
  library.failLimit = true;
  PreparationRig rig(library);
  LogCapture log;
  EXPECT_EQ(rig.prepare(), DesktopAppStatus::ready);
  EXPECT_TRUE(rig.services.started());
  // The status can come back before the limit fails at 20 ms, so the log line is waited for
  // instead of read at once.
  EXPECT_TRUE(vellora::testing::spinUntil([&] { return !log.lines.isEmpty(); }));
  EXPECT_EQ(log.lines, QStringList{"app: falha ao preparar a biblioteca: StartFailed"});
}

TEST(LibraryPreparationTest, ASlowFirstPageHoldsTheSplashForItsBoundOnly) {
  FakeLibrary library;
  PreparationRig rig(library);
  // Twice the bound of 1500 ms named in the log line, so the splash gives up well before the page
  // arrives.
  rig.index.firstPageMs = 3000;
  LogCapture log;
  EXPECT_EQ(rig.prepare(), DesktopAppStatus::ready);
  EXPECT_EQ(rig.index.loads, 1);
  EXPECT_EQ(rig.index.pages, 0);  // still loading behind the library window
  EXPECT_EQ(log.lines, QStringList{"splash: a primeira página do índice passou de 1500 ms"});
  EXPECT_EQ(rig.shown, QList{DesktopAppStatus::ready});
  // The page still arrives; the index outlives its load.
  EXPECT_TRUE(vellora::testing::spinUntil([&] { return rig.index.pages == 1; }));
}

TEST(LibraryPreparationTest, TheSplashSkipsTheIndexWithoutPhotoAccess) {
  struct Case {
    const char* name;
    MediaAccess access;
    bool accessFails;
    int loads;
    QStringList log;
  };
  // Limited access still loads the index. Denied access skips it silently, and access that can't
  // be read skips it with a log line, even though the fake's access field says authorized.
  const Case cases[] = {
      {"limited", MediaAccess::limited, false, 1, {}},
      {"denied", MediaAccess::denied, false, 0, {}},
      {"unreadable",
       MediaAccess::authorized,
       true,
       0,
       {"splash: falha ao ler o acesso às fotos: StartFailed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLibrary library;
    PreparationRig rig(library);
    rig.index.access = c.access;
    rig.index.accessFails = c.accessFails;
    LogCapture log;
    EXPECT_EQ(rig.prepare(), DesktopAppStatus::ready);
    EXPECT_EQ(rig.index.loads, c.loads);
    EXPECT_EQ(log.lines, c.log);
  }
}

TEST(LibraryPreparationTest, AFailedStartStartsNothingAndARetryStartsEverythingOnce) {
  FakeLibrary library;
  library.failStart = true;
  PreparationRig rig(library);
  LogCapture log;
  EXPECT_EQ(rig.prepare(), DesktopAppStatus::failed);
  EXPECT_EQ(log.lines, QStringList{"app: falha ao preparar a biblioteca: StartFailed"});
  EXPECT_EQ(rig.guard.taskCount(), 0);
  // Longer than the 5 ms of the sync callback, so a start wrongly begun would have shown itself.
  vellora::testing::spin(30);
  EXPECT_TRUE(rig.started.isEmpty()) << rig.started.join(',').toStdString();

  library.failStart = false;
  EXPECT_EQ(rig.prepare(), DesktopAppStatus::ready);
  EXPECT_EQ(rig.prepare(), DesktopAppStatus::ready);
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return rig.started.size() == 3; }));
  vellora::testing::spin(30);
  EXPECT_EQ(rig.started, (QStringList{"wiring", "sync", "coordinator"}));
  EXPECT_EQ(rig.guard.taskCount(), 1);  // stop uploads, added once
  EXPECT_EQ(rig.shown,
            (QList{DesktopAppStatus::failed, DesktopAppStatus::ready, DesktopAppStatus::ready}));
  // The limit is sent on each of the three attempts, the failed one included; the services are
  // what runs once.
  EXPECT_EQ(library.limits, (QList<qint64>{2'000'000'000, 2'000'000'000, 2'000'000'000}));
}

TEST(LibraryPreparationTest, ARootGoneMeanwhileIsNotTold) {
  FakeLibrary library;
  PreparationRig rig(library);
  auto* root = new QObject;
  QList<DesktopAppStatus> shown;
  auto preparing = rig.preparation->prepareLibrary(root, [&](DesktopAppStatus s) { shown << s; });
  delete root;  // the window closed during the preparation
  // The awaiting caller still gets its result; the callback alone is dropped.
  EXPECT_EQ(await(std::move(preparing)), DesktopAppStatus::ready);
  EXPECT_TRUE(shown.isEmpty());
}

// The backup engine reads the library's item sizes and missing items through the service it was
// given, and cuts batches refused for quota down to the free space.
TEST(LibraryPreparationTest, TheBackupEngineIsWiredToTheLibrarysReadOuts) {
  vellora::testing::LibraryRig rig;
  vellora::library::testing::Tree tree;
  const auto jpeg = [](int width) {
    // The widths 60 and 300 give files of different length, so one size reported twice would be
    // noticed.
    QImage image(width, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return out;
  };
  tree.write("a.jpg", jpeg(60));
  tree.write("sub/b.jpg", jpeg(300));
  const auto added = await(rig.roots.addRoot(tree.root()));
  ASSERT_TRUE(added.root.has_value());
  await(rig.scanner->scan(
      added.root->id, added.root->path, std::nullopt, false, [] {}, [](int) {}));

  database::CatalogStore store{rig.catalogDb};
  vellora::testing::FixtureMediaAccess access;
  vellora::testing::FixtureDeltaEncoder encoder;
  cloud::SyncHttpClient http;
  sync::HybridLogicalClock hlc{core::RealClock::instance()};
  backup::MediaApi api{http, access, hlc, core::RealClock::instance(), encoder};
  backup::ContentHasher hasher{nullptr};
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers{counter};
  backup::testing::FakeBackupLibrary files{tree.root()};
  backup::BackupEngine engine{store, api, hasher, transfers, files, core::RealClock::instance()};
  EXPECT_FALSE(engine.fitToQuota());
  // The rig owns both objects. The empty deleters keep these shared pointers from freeing them a
  // second time.
  const std::shared_ptr<vellora::library::LibraryService> service(rig.service.get(), [](auto*) {});
  const std::shared_ptr<database::LibraryIndexDatabase> libraryDb(&rig.libraryDb, [](auto*) {});
  wireBackupEngine(engine, service, libraryDb);
  EXPECT_TRUE(engine.fitToQuota());
  ASSERT_NE(engine.cycleSources().sizes, nullptr);
  EXPECT_TRUE(await(engine.cycleSources().unavailableItems()).isEmpty());

  const QHash<QString, qint64> sizes = await(engine.cycleSources().sizes->itemSizes());
  ASSERT_EQ(sizes.size(), 2);
  QList<qint64> got = sizes.values();
  // The hash is keyed by item and comes in no fixed order, so the sizes are compared sorted.
  std::sort(got.begin(), got.end());
  QList<qint64> expected = {QFileInfo(tree.abs("a.jpg")).size(),
                            QFileInfo(tree.abs("sub/b.jpg")).size()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
