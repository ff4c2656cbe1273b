// Hiding with its introduction and undo, favourites, copying files to the clipboard and
// opening them in the desktop's application, over a real library and catalog.

#include "tests/app/views/actions/actions_rig.h"

#include "app/core/log.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

using namespace vellora::views;
using vellora::testing::await;
using vellora::views::testing::ActionsRig;
using vellora::views::testing::EnglishWindow;
using vellora::views::testing::itemId;
namespace library = vellora::library;

namespace {

// Runs the actions that hide, favourite, copy and open entries, and compares the toasts, log lines
// and stored marks they leave with exact strings. A test adds rows through the rig, builds a
// selection from them and awaits one action. An action that opens a dialog is begun with start,
// answered with press and collected with finish, because a plain await would leave nobody to
// answer. cloudEntry builds an entry with no local file, for the cases where an action has nothing
// on disk to work on. Each fixture test gets a rig of its own, so flags, marks and toasts don't
// carry over.
library::MediaEntry cloudEntry(const QString& contentId) {
  library::MediaEntry::Fields fields;
  // The key is the content id behind "c:", so "aa" becomes "c:aa"; the cloud fake's call list
  // shows the bare id.
  fields.key = "c:" + contentId;
  fields.origin = library::MediaOrigin::cloud;
  fields.contentId = contentId;
  // A fixed instant instead of the current time, so the entry is the same on every run.
  fields.takenTime = QDateTime::fromSecsSinceEpoch(1'600'000'000);
  return library::MediaEntry(fields);
}

class MarkActionsTest : public ::testing::Test {
 protected:
  ActionsRig rig;

  // Reads the flag from the stored settings, not from the actions. An absent flag comes back as an
  // empty string, so "" means not yet written and "true" means seen.
  QString introFlag() const {
    return rig.settings.fileContents().value("hidden_intro_seen").toString();
  }
  // Returns a copy of the newest toast's action, which stays callable after the toast list
  // changes. The result is empty when there is no toast or the toast has no action, and calling an
  // empty std::function throws, so check it first where that can happen.
  std::function<void()> lastAction() const {
    return rig.toasts.toasts()->empty() ? std::function<void()>()
                                        : rig.toasts.toasts()->back().action;
  }
};

// Not Now hides nothing and answers false, yet it still stores the flag. That is why the second
// call hides item 0 without a dialog.
TEST_F(MarkActionsTest, TheFirstHideIntroducesHidingAndNotNowHidesNothing) {
  rig.addItems(2);
  auto notNow = rig.start(rig.actions.hideWithIntro(rig.context(), rig.entries({0})));
  EXPECT_EQ(rig.dialogLines(),
            QStringList({"Hide in Vellora",
                         "Hidden items leave the timeline, the calendar and the albums and stay "
                         "in Hidden, which asks to unlock. The files stay in their folders and "
                         "show up in other programs.",
                         "[Not Now]", "[Hide]"}));
  rig.press("Not Now");
  EXPECT_FALSE(rig.finish(notNow));
  EXPECT_EQ(introFlag(), "true");
  EXPECT_EQ(rig.hiddenRows(), QStringList());
  EXPECT_TRUE(rig.toastLines().isEmpty());

  // From now on hiding asks nothing.
  EXPECT_TRUE(await(rig.actions.hideWithIntro(rig.context(), rig.entries({0}))));
  EXPECT_EQ(rig.topDialog(), nullptr);
  EXPECT_EQ(rig.hiddenRows(), QStringList({itemId(0)}));
}

// Dismissing is not the same as Not Now: both answer false, but only Not Now stores the flag. The
// second call therefore has to ask again, and press("Hide") relies on that dialog being there.
TEST_F(MarkActionsTest, DismissingTheIntroductionLeavesItUnseenAndHideGoesOn) {
  rig.addItems(1);
  auto dismissed = rig.start(rig.actions.hideWithIntro(rig.context(), rig.entries({0})));
  ASSERT_NE(rig.waitForDialog(), nullptr);
  // An invalid QVariant stands for closing the dialog without choosing either button.
  rig.topDialog()->close(QVariant());
  EXPECT_FALSE(rig.finish(dismissed));
  EXPECT_EQ(introFlag(), "");

  auto hidden = rig.start(rig.actions.hideWithIntro(rig.context(), rig.entries({0})));
  rig.press("Hide");
  EXPECT_TRUE(rig.finish(hidden));
  EXPECT_EQ(introFlag(), "true");
  EXPECT_EQ(rig.hiddenRows(), QStringList({itemId(0)}));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item moved to Hidden.+undo"}));
}

// With the read failing, the hide goes straight through, so a broken settings store doesn't bring
// up the introduction before the hide.
TEST_F(MarkActionsTest, AnIntroductionFlagThatCannotBeReadCountsAsSeen) {
  rig.addItems(1);
  rig.repository->failingReads.insert("hidden_intro_seen");
  EXPECT_TRUE(await(rig.actions.hideWithIntro(rig.context(), rig.entries({0}))));
  EXPECT_EQ(rig.topDialog(), nullptr);
}

TEST_F(MarkActionsTest, AFlagThatCannotBeWrittenIsLoggedAndTheHideGoesOn) {
  rig.addItems(1);
  rig.repository->failingWrites.insert("hidden_intro_seen");
  auto hiding = rig.start(rig.actions.hideWithIntro(rig.context(), rig.entries({0})));
  rig.press("Hide");
  EXPECT_TRUE(rig.finish(hiding));
  // Exactly one line is logged: the failed step, then the store's own message. The hide itself
  // still answers true.
  EXPECT_EQ(rig.logged, QStringList({"ocultos: falha ao gravar a introdução vista: store failed"}));
  EXPECT_EQ(rig.hiddenRows(), QStringList({itemId(0)}));
}

// The first call hides item 1, so hiding items 0 and 1 afterwards changes one row and the toast
// says 1, not 2. The undo covers the whole selection: it ends with no hidden rows, so item 1 is
// shown again too.
TEST_F(MarkActionsTest, HidingCountsWhatChangedAndUndoShowsItAgain) {
  rig.addItems(2);
  EXPECT_TRUE(await(rig.actions.setHidden(rig.context(), rig.entries({1}), true)));
  // Drops the first call's toast so that the comparison below sees the second one alone.
  rig.toasts.clear();

  EXPECT_TRUE(await(rig.actions.setHidden(rig.context(), rig.entries({0, 1}), true)));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item moved to Hidden.+undo"}));
  EXPECT_EQ(rig.hiddenRows(), QStringList({itemId(0), itemId(1)}));
  const std::function<void()> undo = lastAction();
  ASSERT_TRUE(undo);
  undo();
  // The toast's action returns nothing to await, so the test polls until the rows have caught up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.hiddenRows().isEmpty(); }));
  EXPECT_EQ(rig.toastLines().size(), 1);  // the undo says nothing

  // Nothing left to change: no toast.
  rig.toasts.clear();
  // The answer tells whether any mark changed. Item 0 is visible again by now, so showing it
  // answers false.
  EXPECT_FALSE(await(rig.actions.setHidden(rig.context(), rig.entries({0}), false)));
  EXPECT_TRUE(rig.toastLines().isEmpty());
}

TEST_F(MarkActionsTest, InTheHiddenSectionItemsComeBackAndUndoHidesThemAgain) {
  rig.addItems(3);
  // Seeds the marks directly, past the actions, so the setup leaves no toast behind.
  await(rig.hiddenKeys.setHidden({itemId(0), itemId(1), itemId(2)}, true, rig.lib.clock.now()));
  EXPECT_TRUE(await(rig.actions.setHidden(rig.context(), rig.entries({0, 1}), false)));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 2 items are back in your gallery.+undo"}));
  EXPECT_EQ(rig.hiddenRows(), QStringList({itemId(2)}));
  lastAction()();
  // Item 2 stayed hidden throughout; the undo adds items 0 and 1 again, which makes three.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.hiddenRows().size() == 3; }));
}

TEST_F(MarkActionsTest, CloudOnlyItemsWhileTheCloudIsNotBoundChangeNothing) {
  EXPECT_FALSE(await(rig.actions.setHidden(rig.context(), {cloudEntry("aa")}, true)));
  EXPECT_TRUE(rig.toastLines().isEmpty());
  // The request reaches the cloud fake even while it is unbound; the action still answers false
  // and shows no toast.
  EXPECT_EQ(rig.cloud.calls, QStringList({"hidden 1 aa"}));

  rig.cloud.bound = true;
  EXPECT_TRUE(await(rig.actions.setHidden(rig.context(), {cloudEntry("aa")}, true)));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item moved to Hidden.+undo"}));
  // The toast counts the cloud item, but no row appears in the local list of hidden items.
  EXPECT_EQ(rig.hiddenRows(), QStringList());
}

// The size of the selection decides whether a toast appears, and the number of changed marks is
// what it shows. One selected item stays silent; three selected with item 0 already a favourite
// give "2 items".
TEST_F(MarkActionsTest, FavouritesToastOnlyForSeveralAndCountOnlyWhatChanged) {
  rig.addItems(4);
  EXPECT_TRUE(await(rig.actions.setFavourite(rig.context(), rig.entries({0}), true)));
  EXPECT_TRUE(rig.toastLines().isEmpty());

  EXPECT_TRUE(await(rig.actions.setFavourite(rig.context(), rig.entries({0, 1, 2}), true)));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 2 items added to favorites."}));
  EXPECT_EQ(rig.favouriteRows(), QStringList({itemId(0), itemId(1), itemId(2)}));

  rig.toasts.clear();
  EXPECT_TRUE(await(rig.actions.setFavourite(rig.context(), rig.entries({2, 3}), false)));
  // Items 2 and 3 are selected but only item 2 was a favourite, so the count is 1. The toast still
  // appears because two were selected.
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item removed from favorites."}));

  rig.toasts.clear();
  EXPECT_FALSE(await(rig.actions.setFavourite(rig.context(), rig.entries({2, 3}), false)));
  EXPECT_TRUE(rig.toastLines().isEmpty());
}

// Of the four entries selected, item 2 is marked missing and "aa" has no local file, so two paths
// reach the clipboard and the toast counts 2.
TEST_F(MarkActionsTest, CopyLeavesOutCloudOnlyMissingAndUnavailableItems) {
  rig.addItems(3, [](vellora::database::LibraryItemRow& row) {
    if (row.id == itemId(2)) row.missingSince = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  });
  std::vector<library::MediaEntry> selection = rig.entries({0, 1, 2});
  selection.push_back(cloudEntry("aa"));
  EXPECT_TRUE(await(rig.actions.copyFiles(rig.context(), selection)));
  ASSERT_EQ(rig.copied.size(), 1);
  EXPECT_EQ(rig.copied.front(),
            QStringList({rig.pathOf("day 0/img #0.jpg"), rig.pathOf("day 1/img #1.jpg")}));
  EXPECT_EQ(rig.toastLines(), QStringList({"success: 2 items copied."}));

  rig.toasts.clear();
  EXPECT_FALSE(await(rig.actions.copyFiles(rig.context(), {cloudEntry("aa")})));
  EXPECT_EQ(rig.copied.size(), 1);  // nothing handed to the clipboard
  EXPECT_EQ(rig.toastLines(), QStringList({"error: Couldn't copy."}));

  rig.toasts.clear();
  rig.clipboardTakes = false;
  // The path is found and handed over this time, but the clipboard declines. The user sees the
  // same error as when there was nothing to copy.
  EXPECT_FALSE(await(rig.actions.copyFiles(rig.context(), rig.entries({0}))));
  EXPECT_EQ(rig.toastLines(), QStringList({"error: Couldn't copy."}));

  // A root that cannot be reached now gives nothing to copy.
  rig.toasts.clear();
  // Lets the clipboard accept again, so that the failure below can come only from the unavailable
  // root.
  rig.clipboardTakes = true;
  await(rig.lib.roots.updateRoot(rig.root.id, library::RootUpdate{.available = false}));
  EXPECT_FALSE(await(rig.actions.copyFiles(rig.context(), rig.entries({0, 1}))));
  // One accepted copy and one declined copy make two; the unavailable root adds none.
  EXPECT_EQ(rig.copied.size(), 2);
  EXPECT_EQ(rig.toastLines(), QStringList({"error: Couldn't copy."}));
}

TEST_F(MarkActionsTest, WritesThatFailAreLoggedAndToldWithoutAnUndo) {
  rig.addItems(2);
  // With the tables that hold the marks gone, the writes below fail inside the database, not in a
  // fake.
  rig.catalogRaw->exec("DROP TABLE hidden_model");
  rig.catalogRaw->exec("DROP TABLE favorite_model");
  // Each action sits in a lambda so that it starts only when its turn comes, after the toasts and
  // log have been cleared.
  const struct {
    const char* what;
    std::function<QCoro::Task<bool>()> run;
    QString log;
    QString toast;
  } cases[] = {
      {"hide", [&] { return rig.actions.setHidden(rig.context(), rig.entries({0}), true); },
       "ações: falha ao ocultar: ", "error: Couldn't hide."},
      {"show", [&] { return rig.actions.setHidden(rig.context(), rig.entries({0}), false); },
       "ações: falha ao mostrar: ", "error: Couldn't show."},
      {"favourite",
       [&] {
         return rig.actions.setFavourite(rig.context(), rig.entries({0, 1}), true);
       },
       "ações: falha ao favoritar: ", "error: Try again."},
  };
  for (const auto& c : cases) {
    rig.toasts.clear();
    rig.logged.clear();
    EXPECT_FALSE(await(c.run())) << c.what;
    ASSERT_EQ(rig.logged.size(), 1) << c.what;
    // Only the prefix is compared, since the database's own error text follows it.
    EXPECT_TRUE(rig.logged.front().startsWith(c.log)) << rig.logged.front().toStdString();
    EXPECT_EQ(rig.toastLines(), QStringList({c.toast})) << c.what;
  }
}

TEST(FileClipboard, PathsWithSpacesAndHashesRoundTripThroughTheClipboardsUrls) {
  EnglishWindow w;
  // Spaces, "#", "%" and "?" have a meaning in URLs. An unescaped "#" would cut the path there and
  // turn the rest into a fragment.
  const QStringList paths{"/photos/day 1/img #1.jpg", "/photos/100% sure?.mov"};
  FileClipboard clipboard;
  EXPECT_TRUE(clipboard.copyFiles(paths));
  // The clipboard keeps ownership of this object, so the test must not delete it.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  QStringList back;
  for (const QUrl& url : data->urls()) back << url.toLocalFile();
  EXPECT_EQ(back, paths);
  // The format is the word "copy", then one encoded URL per line with no newline at the end. "%"
  // becomes %25, "#" becomes %23 and "?" becomes %3F.
  EXPECT_EQ(QString::fromUtf8(data->data("x-special/gnome-copied-files")),
            "copy\nfile:///photos/day%201/img%20%231.jpg\nfile:///photos/100%25%20sure%3F.mov");
  // An empty list answers false.
  EXPECT_FALSE(clipboard.copyFiles({}));
}

TEST(FileClipboard, AClipboardThatThrowsIsLoggedAndAnswersFalse) {
  QStringList logged;
  // setLogSink hands back the sink it replaces. It has to be put back before the test ends,
  // because this lambda refers to the local list.
  const auto previous = vellora::core::setLogSink([&](const QString& line) { logged << line; });
  FileClipboard clipboard([](const QStringList&) -> bool { throw std::runtime_error("busy"); });
  EXPECT_FALSE(clipboard.copyFiles({"/a.jpg"}));
  vellora::core::setLogSink(previous);
  // The line names the exception's type, not its message: "busy" doesn't appear.
  EXPECT_EQ(logged, QStringList({"copiar: o sistema recusou os arquivos: runtime_error"}));
}

TEST_F(MarkActionsTest, OpeningHandsTheDesktopAnEncodedFileUrl) {
  rig.addItems(1);
  await(rig.actions.openInSystemPlayer(rig.context(), rig.entries({0}).front()));
  ASSERT_EQ(rig.opened.size(), 1);
  // toLocalFile decodes the URL back to the plain path, while the next check looks at the encoded
  // form, where the space is %20 and "#" is %23.
  EXPECT_EQ(rig.opened.front().toLocalFile(), rig.pathOf("day 0/img #0.jpg"));
  EXPECT_TRUE(rig.opened.front().toString(QUrl::FullyEncoded).endsWith("/day%200/img%20%230.jpg"));
  EXPECT_TRUE(rig.toastLines().isEmpty());

  // The entries are built together with the table, before any arrange runs, so the third one is
  // made before its row gets missing_since.
  const struct {
    const char* what;
    std::function<void()> arrange;
    library::MediaEntry entry;
  } refused[] = {
      {"cloud-only", [] {}, cloudEntry("aa")},
      {"the desktop declines", [&] { rig.launcherOpens = false; }, rig.entries({0}).front()},
      {"the file is missing",
       [&] { rig.libraryRaw->exec("UPDATE library_item_model SET missing_since = 1"); },
       rig.entries({0}).front()},
  };
  for (const auto& c : refused) {
    rig.toasts.clear();
    c.arrange();
    await(rig.actions.openInSystemPlayer(rig.context(), c.entry));
    EXPECT_EQ(rig.toastLines(), QStringList({"error: Couldn't open in the system player."}))
        << c.what;
  }
}

}  // namespace
