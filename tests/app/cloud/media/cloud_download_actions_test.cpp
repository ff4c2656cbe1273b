// The window's download flow over the real library (roots, preferences, download folder) in an
// English window: which question, which toast, and whether the batch runs. The batch runner,
// the catalog records, the free space and the status bar's progress are recording fakes.

#include "app/cloud/media/cloud_download_actions.h"
#include "app/cloud/media/default_pictures_folder.h"
#include "app/l10n/number_format.h"
#include "tests/app/cloud/media/window_driver.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace vellora::testing {
namespace {

// Stands in for the batch runner: it counts runs, reports the start and the end of the progress,
// and returns a summary the test has chosen.
class FakeRunner final : public cloud::CloudDownloadRunner {
 public:
  QCoro::Task<cloud::DownloadSummary> run(cloud::DownloadRequest request) override {
    ++runs;
    int total = int(request.entries.size());
    if (request.progress) request.progress(0, total, 0.0);
    // Sleeping in short steps keeps the event loop turning, so a test can make a second request
    // during this run and then clear hold to let it end.
    while (hold) {
      auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
      co_await std::move(pause);
    }
    if (request.progress) request.progress(total, total, 1.0);
    co_return summary;
  }
  int runs = 0;
  bool hold = false;
  // The cases in FailuresEndInTheirToasts show the order: items downloaded, items already here,
  // items failed, and a flag that goes with the general failure toast. The default is one
  // downloaded item.
  cloud::DownloadSummary summary{1, 0, 0, false};
};

class FakeRecords final : public cloud::CloudRecordLookup {
 public:
  std::optional<database::CatalogMediaEntry> cloudRecord(const QString& id) const override {
    database::CatalogMedia media;
    media.size = 1'000'000;
    // An id that ends in 2 also has a paired file. Items 1 and 2 together therefore come to
    // 1,000,000 + 1,000,000 + 500,000 = 2,500,000 bytes, the total the dialog test expects.
    media.pairSize = id.endsWith(u'2') ? std::optional<qint64>(500'000) : std::nullopt;
    return database::CatalogMediaEntry{id, media, "hlc", false, {}};
  }
};

class FakeSpace final : public cloud::FreeSpaceSource {
 public:
  QCoro::Task<std::optional<qint64>> freeSpace(QString) override {
    // Thrown inside a coroutine, so the exception reaches the caller when it awaits the task, not
    // at the call.
    if (fails) throw std::runtime_error("statvfs");
    co_return free;
  }
  std::optional<qint64> free = 10'000'000'000;
  bool fails = false;
};

// Records reports and resets in one list, so their order can be checked as well.
class FakeProgress final : public cloud::DownloadProgressReporter {
 public:
  void report(int done, int total) override {
    steps << QStringLiteral("%1/%2").arg(done).arg(total);
  }
  void reset() override { steps << "reset"; }
  QStringList steps;
};

class FakePicker final : public library::FolderPicker {
 public:
  QCoro::Task<std::optional<QString>> chooseFolder() override {
    ++asked;
    co_return answer;
  }
  // Empty by default, which stands for a picker closed without a choice.
  std::optional<QString> answer;
  int asked = 0;
};

// The flow under test runs on the real library objects of lib, with fakes for everything around
// them. Each test starts without a download folder; storeDownloadRoot() sets one up where the test
// needs it.
class CloudDownloadActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(files.path() + "/Downloads");
    await(lib.roots.roots());
  }
  // The preference holds the id of a library root, not a path, so the folder has to be added as a
  // root first. The fatal assertion ends only this helper, not the test that calls it.
  void storeDownloadRoot() {
    const library::AddRootResult added = await(lib.roots.addRoot(files.path() + "/Downloads"));
    ASSERT_EQ(added.kind, library::AddRootResult::Kind::added);
    await(lib.desktopPreferences.write(shell::DesktopPreferences::kDownloadFolder, added.root->id));
  }
  // The number is padded with zeros to 64 digits, and the content id is the key without its "c:"
  // prefix. For n = 2 the id still ends in 2, which is what FakeRecords looks at.
  static library::MediaEntry cloudItem(int n) {
    library::MediaEntry::Fields fields;
    fields.key = QStringLiteral("c:%1").arg(n, 64, 10, QChar(u'0'));
    fields.origin = library::MediaOrigin::cloud;
    fields.contentId = fields.key.mid(2);
    return library::MediaEntry(fields);
  }
  static library::MediaEntry localItem(int n) {
    library::MediaEntry::Fields fields;
    fields.key = QStringLiteral("f:%1").arg(n, 32, 10, QChar(u'0'));
    return library::MediaEntry(fields);
  }
  // Formats through the window's context, so expected texts use the same number format as the
  // dialog.
  QString size(qint64 bytes) { return l10n::formatByteSizeAt(bytes, window.context().data()); }

  QTemporaryDir files;
  LibraryRig lib;
  LogCapture logs;
  FakeRunner runner;
  FakeRecords records;
  FakeSpace space;
  FakeProgress progress;
  FakePicker picker;
  WindowDriver window{lib.timers};
  // Declared last because it is built from the members above; it is also destroyed first, while
  // they still exist.
  cloud::CloudDownloadActions actions{{runner, records, lib.downloads, lib.roots, *lib.service,
                                       lib.desktopPreferences, picker, space, progress,
                                       window.toasts}};
};

// With nothing to fetch the flow ends in a toast that counts both items, and the runner is not
// started.
TEST_F(CloudDownloadActionsTest, OnlyLocalItemsAreAlreadyOnThisComputer) {
  storeDownloadRoot();
  const auto texts = window.w.texts();
  EXPECT_FALSE(await(actions.downloadSelected(window.context(), {localItem(1), localItem(2)})));
  EXPECT_EQ(window.toastLines(), QStringList{"info: " + texts->itemsAlreadyOnComputer(2)});
  EXPECT_EQ(runner.runs, 0);
}

TEST_F(CloudDownloadActionsTest, OneItemIsFetchedWithoutAQuestion) {
  storeDownloadRoot();
  const auto texts = window.w.texts();
  EXPECT_TRUE(await(actions.downloadSelected(window.context(), {cloudItem(1), localItem(2)})));
  EXPECT_EQ(runner.runs, 1);
  // The local item is left out, so the total is 1 and not 2. The first "0/1" comes from the flow
  // itself, the second from the runner's opening report, and the reset follows once the run is
  // over.
  EXPECT_EQ(progress.steps, (QStringList{"0/1", "0/1", "1/1", "reset"}));
  EXPECT_EQ(window.toastLines(), QStringList{"success: " + texts->itemsDownloadedToast(1)});
  EXPECT_FALSE(actions.busy());
}

// Two items bring up a question, unlike one. The first pass accepts it and reads its text; the
// second makes the free space unreadable and cancels, so the run count stays at 1.
TEST_F(CloudDownloadActionsTest, TwoItemsAskWithTheTotalAndTheFreeSpace) {
  storeDownloadRoot();
  const auto texts = window.w.texts();
  QStringList lines;
  EXPECT_TRUE(
      window.answering(actions.downloadSelected(window.context(), {cloudItem(1), cloudItem(2)}),
                       texts->download(), &lines));
  EXPECT_EQ(lines, (QStringList{texts->downloadItemsTitle(2),
                                texts->downloadDestinationWithFreeSpaceMessage(
                                    size(2'500'000), "Downloads", size(10'000'000'000)),
                                "[Cancel]", "[" + texts->download() + "]"}));
  EXPECT_EQ(runner.runs, 1);

  // Free space that cannot be read: asked without it, and one log line.
  space.fails = true;
  EXPECT_FALSE(window.answering(
      actions.downloadSelected(window.context(), {cloudItem(1), cloudItem(2)}), "Cancel", &lines));
  EXPECT_EQ(lines.value(1), texts->downloadDestinationMessage(size(2'500'000), "Downloads"));
  // The line names the type of the exception and leaves out its message, "statvfs".
  EXPECT_TRUE(logs.lines.contains("disco: o espaço livre não foi lido: runtime_error"));
  EXPECT_EQ(runner.runs, 1);
}

// The two items need 2,500,000 bytes and only 2,000,000 are free. The refusal comes before any
// question: the call is simply awaited, with no button pressed.
TEST_F(CloudDownloadActionsTest, TooLittleFreeSpaceFetchesNothing) {
  storeDownloadRoot();
  space.free = 2'000'000;
  const auto texts = window.w.texts();
  EXPECT_FALSE(await(actions.downloadSelected(window.context(), {cloudItem(1), cloudItem(2)})));
  EXPECT_EQ(window.toastLines(), QStringList{"error: " + texts->downloadNoSpace()});
  EXPECT_EQ(runner.runs, 0);
}

TEST_F(CloudDownloadActionsTest, FailuresEndInTheirToasts) {
  storeDownloadRoot();
  const auto texts = window.w.texts();
  struct Case {
    cloud::DownloadSummary summary;
    QStringList toasts;
  };
  const Case cases[] = {
      {{0, 0, 2, true}, {"error: " + texts->downloadFailed()}},
      {{1, 0, 1, false},
       {"success: " + texts->itemsDownloadedToast(1), "error: " + texts->itemsDownloadFailed(1)}},
      {{0, 1, 0, false}, {"info: " + texts->itemsAlreadyOnComputer(1)}},
  };
  for (const Case& c : cases) {
    // All cases share one window, so toasts of the previous case would otherwise be counted again.
    window.toasts.clear();
    runner.summary = c.summary;
    await(actions.downloadSelected(window.context(), {cloudItem(1)}));
    EXPECT_EQ(window.toastLines(), c.toasts);
  }
}

// No download root is stored here, so the flow first asks whether to pick a folder. The picker
// opens only after that prompt is confirmed.
TEST_F(CloudDownloadActionsTest, WithoutAFolderTheUserIsAskedToPickOne) {
  const auto texts = window.w.texts();
  // Declining ends the flow without a toast.
  EXPECT_FALSE(
      window.answering(actions.downloadSelected(window.context(), {cloudItem(1)}), "Cancel"));
  EXPECT_TRUE(window.toastLines().isEmpty());
  EXPECT_EQ(picker.asked, 0);

  // A folder inside a library root names that root and downloads nothing.
  const library::AddRootResult photos = await(lib.roots.addRoot(files.path()));
  ASSERT_EQ(photos.kind, library::AddRootResult::Kind::added);
  // The chosen folder lies inside files.path(), which has just become a root, so it cannot be
  // added as a root of its own.
  picker.answer = files.path() + "/Downloads";
  EXPECT_FALSE(window.answering(actions.downloadSelected(window.context(), {cloudItem(1)}),
                                texts->downloadFolderPromptConfirm()));
  EXPECT_EQ(window.toastLines(),
            QStringList{"info: " + texts->folderAlreadyPartOf(photos.root->displayName)});
  EXPECT_EQ(runner.runs, 0);
  // The refused folder must not be left behind as the preference.
  EXPECT_EQ(await(lib.desktopPreferences.downloadFolderId()), std::nullopt);
}

// Nothing above the picked folder is a root this time, so it is accepted. The download that
// prompted the question then goes on, which gives two toasts in this order.
TEST_F(CloudDownloadActionsTest, APickedFolderBecomesTheDownloadFolder) {
  const auto texts = window.w.texts();
  picker.answer = files.path() + "/Downloads";
  EXPECT_TRUE(window.answering(actions.downloadSelected(window.context(), {cloudItem(1)}),
                               texts->downloadFolderPromptConfirm()));
  EXPECT_EQ(window.toastLines(),
            (QStringList{"success: " + texts->downloadFolderSetToast("Downloads"),
                         "success: " + texts->itemsDownloadedToast(1)}));
  const std::optional<library::LibraryRoot> root = await(lib.downloads.downloadRoot());
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->path, files.path() + "/Downloads");
}

TEST_F(CloudDownloadActionsTest, AnUnavailableFolderIsNamed) {
  storeDownloadRoot();
  // Removed only after it was stored, so the root is still known and can be named in the toast
  // although its folder is gone.
  QDir(files.path() + "/Downloads").removeRecursively();
  const auto texts = window.w.texts();
  EXPECT_FALSE(await(actions.downloadSelected(window.context(), {cloudItem(1)})));
  EXPECT_EQ(window.toastLines(),
            QStringList{"error: " + texts->downloadFolderUnavailable("Downloads")});
  EXPECT_EQ(runner.runs, 0);
}

TEST_F(CloudDownloadActionsTest, ASecondRequestWhileOneRunsDoesNothing) {
  storeDownloadRoot();
  runner.hold = true;
  auto first = window.start(actions.downloadSelected(window.context(), {cloudItem(1)}));
  // The second request must come while the first is inside the runner, so the test waits until
  // that run has begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner.runs == 1; }, 5000));
  EXPECT_FALSE(await(actions.downloadSelected(window.context(), {cloudItem(2)})));
  // Cleared before finish(), because the first task cannot end while the runner is held.
  runner.hold = false;
  EXPECT_TRUE(window.finish(first));
  EXPECT_EQ(runner.runs, 1);
}

// Walks through the order of the sources: the environment variable, then the entry in
// user-dirs.dirs, then Pictures in the home folder. A source whose folder does not exist is passed
// over, so the missing folder in the variable still leads to Bilder.
TEST(DefaultPicturesFolderTest, TheFirstExistingFolderWins) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  const QByteArray oldPictures = qgetenv("XDG_PICTURES_DIR");
  // The process environment is shared by all tests in the binary, so the old values are saved
  // above and put back at the end.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qunsetenv("XDG_PICTURES_DIR");

  EXPECT_EQ(cloud::defaultPicturesFolder(), std::nullopt);
  QDir().mkpath(home.path() + "/Pictures");
  EXPECT_EQ(cloud::defaultPicturesFolder(), home.path() + "/Pictures");
  QDir().mkpath(home.path() + "/.config");
  QDir().mkpath(home.path() + "/Bilder");
  QFile dirs(home.path() + "/.config/user-dirs.dirs");
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // Closing writes out the buffered line before the function under test reads the file.
  dirs.close();
  EXPECT_EQ(cloud::defaultPicturesFolder(), home.path() + "/Bilder");
  qputenv("XDG_PICTURES_DIR", (home.path() + "/missing").toUtf8());
  EXPECT_EQ(cloud::defaultPicturesFolder(), home.path() + "/Bilder");
  QDir().mkpath(home.path() + "/Shots");
  qputenv("XDG_PICTURES_DIR", (home.path() + "/Shots").toUtf8());
  EXPECT_EQ(cloud::defaultPicturesFolder(), home.path() + "/Shots");

  qputenv("HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
  // qgetenv gives an empty value for an unset variable, so empty is restored by unsetting it.
  if (oldPictures.isEmpty())
    qunsetenv("XDG_PICTURES_DIR");
  else
    qputenv("XDG_PICTURES_DIR", oldPictures);
}

}  // namespace
}  // namespace vellora::testing
