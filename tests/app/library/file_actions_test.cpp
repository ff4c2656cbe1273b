/*
 * Drives LibraryFileActions::revealInFinder from an item id to the host's "reveal" call, with fake
 * hosts answering the bookmark and media channels. An id is looked up through the locator, which
 * works on the root store and the index database, and a path that can be shown goes out through
 * MediaBridge. The fixture stores a root and two items before each test, so a test varies only the
 * item, the host's answer or the window, then reads the host's calls and the collected toasts.
 */
#include "app/library/file_actions.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/fake_host.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vellora::library;
using vellora::database::LibraryIndexDao;
using vellora::database::LibraryIndexDatabase;
using vellora::database::LibraryItemRow;
using vellora::database::testing::imageRow;
using vellora::database::testing::TempDataHome;
using vellora::engine::MethodCall;
using vellora::engine::MethodReply;
using vellora::testing::await;
using vellora::testing::FakeHost;
using vellora::testing::LogCapture;

namespace {

class FileActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before addRoot: until this answer is set, the fake host replies "not implemented"
    // to "create".
    bookmarksHost.succeed("create", QByteArray("bm"));
    root = *await(roots.addRoot("/photos")).root;
    addItem("f:here", "2024/a.jpg", false);
    addItem("f:gone", "2024/b.jpg", true);
  }
  void addItem(const QString& id, const QString& relPath, bool missing) {
    LibraryItemRow row =
        imageRow(id, root.id, relPath, QDateTime::fromSecsSinceEpoch(1'700'000'000));
    // The only difference between the two items: "f:gone" has a row like "f:here", but with
    // missingSince set.
    if (missing) row.missingSince = row.modifiedAt;
    await(LibraryIndexDao(db).insertLibraryItems({row}));
  }

  TempDataHome home;
  QTemporaryDir prefsDir;
  vellora::shell::PreferenceStore preferences{
      std::make_shared<vellora::shell::PreferencesFile>(prefsDir.filePath("p.json"))};
  LibraryIndexDatabase db;
  vellora::engine::ChannelRegistry registry;
  // Declared after the registry because a FakeHost removes its handler from it on destruction, and
  // members are destroyed in reverse order.
  FakeHost bookmarksHost{&registry, FolderBookmarks::kChannel};
  FakeHost mediaHost{&registry, MediaBridge::kChannel};
  FolderBookmarks bookmarks{&registry};
  vellora::core::ManualClock clock;
  LibraryRootStore roots{db, preferences, bookmarks, clock};
  LibraryLocator locator{roots, db};
  MediaBridge media{&registry};
  QStringList toasts;
  LibraryFileActions actions{locator, media,
                             [this](QWidget*, const QString& message) { toasts << message; }};
  LibraryRoot root;
  QWidget window;
};

TEST_F(FileActionsTest, RevealsAPresentFile) {
  mediaHost.succeed("reveal", true);
  await(actions.revealInFinder(&window, "f:here"));
  ASSERT_EQ(mediaHost.calls.size(), 1u);
  // The root's path and the item's relative path are joined, and even a single file travels as a
  // list under "paths".
  EXPECT_EQ(mediaHost.calls[0].arguments,
            QVariant(QVariantMap{{"paths", QVariantList{"/photos/2024/a.jpg"}}}));
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(FileActionsTest, ItemsThatCannotBeShownGetTheToastWithoutAHostCall) {
  // The host would agree to everything, so the toasts below can only come from checks made before
  // it is asked.
  mediaHost.succeed("reveal", true);
  await(actions.revealInFinder(&window, "c:" + QString(64, 'a')));  // cloud only
  await(actions.revealInFinder(&window, "f:gone"));                 // missing file
  // Comes after the "f:gone" case, which would otherwise fail for the root's sake as well.
  await(roots.updateRoot(root.id, RootUpdate{.available = false}));
  await(actions.revealInFinder(&window, "f:here"));  // root unavailable
  EXPECT_TRUE(mediaHost.calls.empty());
  EXPECT_EQ(toasts, QStringList(3, "Couldn't show the file."));
}

TEST_F(FileActionsTest, ARefusalOrAFailureShowsTheToast) {
  LogCapture log;
  mediaHost.succeed("reveal", false);
  await(actions.revealInFinder(&window, "f:here"));
  // A plain false is a refusal: it shows the toast but logs nothing. The text reply below is of
  // the wrong type, so it is logged too.
  EXPECT_TRUE(log.lines.isEmpty());
  mediaHost.succeed("reveal", "odd");
  await(actions.revealInFinder(&window, "f:here"));
  EXPECT_EQ(log.lines, QStringList({"ações: falha ao mostrar o arquivo: HostReplyError"}));
  EXPECT_EQ(toasts.size(), 2);
}

TEST_F(FileActionsTest, NoToastOnceTheWindowIsGone) {
  mediaHost.succeed("reveal", false);
  auto* closing = new QWidget();
  QPointer<QWidget> context(closing);
  // Replaces the answer set above, and runs in the middle of the reveal. Deleting the widget
  // clears the QPointer, so the false that follows finds no window to put a toast on.
  mediaHost.on("reveal", [&closing](const MethodCall&) {
    delete closing;  // the window closes while the host works
    closing = nullptr;
    return MethodReply::success(false);
  });
  await(actions.revealInFinder(context, "f:here"));
  EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
