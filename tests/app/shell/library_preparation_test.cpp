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

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

using namespace vellora;
using namespace vellora::shell;
using vellora::library::MediaAccess;
using vellora::testing::await;
using vellora::testing::LogCapture;

namespace {

class StartFailed : public std::runtime_error {
 public:
  StartFailed() : std::runtime_error("start failed") {}
};

// A library whose start fails while `failStart` holds.
struct FakeLibrary final : PreparationLibrary {
  QCoro::Task<> setThumbnailLimit(qint64 bytes) override {
    limits << bytes;
    co_return;
  }
  QCoro::Task<> start() override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++starts;
    if (failStart) throw StartFailed();
  }
  QList<qint64> limits;
  int starts = 0;
  bool failStart = false;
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
      vellora::testing::spinUntil([this] { return started.contains("coordinator"); });
    }
  }

  DesktopAppStatus prepare() {
    return await(preparation->prepareLibrary(&root, [this](DesktopAppStatus s) { shown << s; }));
  }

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

TEST(LibraryPreparationTest, ASlowFirstPageHoldsTheSplashForItsBoundOnly) {
  FakeLibrary library;
  PreparationRig rig(library);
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
  EXPECT_EQ(library.limits, (QList<qint64>{2'000'000'000, 2'000'000'000, 2'000'000'000}));
}

TEST(LibraryPreparationTest, ARootGoneMeanwhileIsNotTold) {
  FakeLibrary library;
  PreparationRig rig(library);
  auto* root = new QObject;
  QList<DesktopAppStatus> shown;
  auto preparing = rig.preparation->prepareLibrary(root, [&](DesktopAppStatus s) { shown << s; });
  delete root;  // the window closed during the preparation
  EXPECT_EQ(await(std::move(preparing)), DesktopAppStatus::ready);
  EXPECT_TRUE(shown.isEmpty());
}

// The backup engine reads the library's item sizes and missing items through the service it was
// given, and cuts batches refused for quota down to the free space.
TEST(LibraryPreparationTest, TheBackupEngineIsWiredToTheLibrarysReadOuts) {
  vellora::testing::LibraryRig rig;
  vellora::library::testing::Tree tree;
  const auto jpeg = [](int width) {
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
  const std::shared_ptr<vellora::library::LibraryService> service(rig.service.get(), [](auto*) {});
  const std::shared_ptr<database::LibraryIndexDatabase> libraryDb(&rig.libraryDb, [](auto*) {});
  wireBackupEngine(engine, service, libraryDb);
  EXPECT_TRUE(engine.fitToQuota());
  ASSERT_NE(engine.cycleSources().sizes, nullptr);
  EXPECT_TRUE(await(engine.cycleSources().unavailableItems()).isEmpty());

  const QHash<QString, qint64> sizes = await(engine.cycleSources().sizes->itemSizes());
  ASSERT_EQ(sizes.size(), 2);
  QList<qint64> got = sizes.values();
  std::sort(got.begin(), got.end());
  QList<qint64> expected = {QFileInfo(tree.abs("a.jpg")).size(),
                            QFileInfo(tree.abs("sub/b.jpg")).size()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
