// The trash command's confirmation texts, and what it does when the cloud is involved (the
// cloud trash service stands behind a recording fake).

#include "app/views/actions/trash_confirmation.h"
#include "tests/app/views/actions/actions_rig.h"

using namespace vellora::views;
using vellora::testing::await;
using vellora::views::testing::ActionsRig;
using vellora::views::testing::EnglishWindow;
using vellora::views::testing::itemId;
namespace library = vellora::library;

namespace {

// Covers the trash command for selections that reach into the cloud. The first test feeds
// trashConfirmation plain counts and compares the dialog texts; the others run whole moves and
// read the calls that the cloud fake recorded. The selections mix three kinds of entry: local
// files, files that also have a cloud copy (backedUp) and cloud-only items (cloudEntry). A move
// that involves the cloud asks even for one item.
library::MediaEntry cloudEntry(const QString& contentId) {
  library::MediaEntry::Fields fields;
  fields.key = "c:" + contentId;
  fields.origin = library::MediaOrigin::cloud;
  fields.contentId = contentId;
  fields.takenTime = QDateTime::fromSecsSinceEpoch(1'600'000'000);
  return library::MediaEntry(fields);
}

// The entry with its copy in the cloud too.
library::MediaEntry backedUp(const library::MediaEntry& entry, const QString& contentId) {
  // Starts from the entry's own fields, so its key still leads to the same library row; only the
  // origin and the content id change.
  library::MediaEntry::Fields fields = entry.fields();
  fields.origin = library::MediaOrigin::both;
  fields.contentId = contentId;
  return library::MediaEntry(fields);
}

TEST(TrashConfirmationText, EachSelectionGetsItsQuestion) {
  EnglishWindow w;
  const auto texts = w.texts();
  const QString trash =
      "The files leave their folders and stay in the system Trash, where you can get them back.";
  // The selection reads as total, on this computer, only in the cloud, and whether the cloud is
  // involved: {5, 3, 2, true} is five items, three of them local and two cloud-only.
  const struct {
    const char* what;
    bool windows;
    TrashSelection selection;
    TrashConfirmation asked;
  } cases[] = {
      {"local only",
       false,
       {51, 51, 0, false},
       {"Move 51 items to the Trash?", trash, "Move to Trash"}},
      {"one local with a cloud copy",
       false,
       {1, 1, 0, true},
       {"Move 1 item to the Trash?",
        trash + " It also leaves the backup and stays in the Cloud Trash for 30 days.",
        "Move to Trash"}},
      {"local and cloud-only",
       false,
       {5, 3, 2, true},
       {"Move 5 items to the Trash?",
        trash + " 3 from this computer and 2 only in the cloud: what is in the cloud stays in "
                "the Cloud Trash for 30 days.",
        "Move to Trash"}},
      {"one cloud-only",
       false,
       {1, 0, 1, true},
       {"Delete from the cloud?",
        "This item isn't on this computer. It stays in the Cloud Trash for 30 days.", "Delete"}},
      {"cloud-only",
       false,
       {4, 0, 4, true},
       {"Delete from the cloud?",
        "These 4 items aren't on this computer. They stay in the Cloud Trash for 30 days.",
        "Delete"}},
      {"Windows, local",
       true,
       {2, 2, 0, false},
       {"Move 2 items to the Recycle Bin?",
        "The files leave their folders and stay in the Windows Recycle Bin, where you can "
        "restore them.",
        "Move to Recycle Bin"}},
  };
  for (const auto& c : cases) {
    // Compares title, body and button together. The platform flag is passed in, so the Windows
    // wording is tested on any host.
    EXPECT_EQ(trashConfirmation(*texts, c.windows, c.selection), c.asked) << c.what;
  }
}

class TrashCloudTest : public ::testing::Test {
 protected:
  // The cloud fake starts unbound; a test that needs the service sets bound first.
  ActionsRig rig;
};

TEST_F(TrashCloudTest, CloudCopiesGoToTheCloudTrashOnlyForFilesThatMovedAndNeverWithUndo) {
  rig.cloud.bound = true;
  rig.addItems(2);
  rig.favourite({itemId(0)});
  // Makes the local move of item 1 fail, so that its cloud copy "bb" has to stay where it is.
  ASSERT_TRUE(QFile::remove(rig.pathOf("day 1/img #1.jpg")));
  std::vector<library::MediaEntry> selection = rig.entries({0, 1});
  selection[0] = backedUp(selection[0], "aa");
  selection[1] = backedUp(selection[1], "bb");
  selection.push_back(cloudEntry("cc"));

  auto running = rig.start(rig.actions.moveToTrash(rig.context(), selection));
  ASSERT_FALSE(rig.dialogLines().isEmpty());
  // Three items are far below the 50 that go without asking; the cloud copies are what bring up
  // the question.
  EXPECT_EQ(rig.dialogLines().front(), "Move 3 items to the Trash?");
  rig.press("Move to Trash");
  EXPECT_TRUE(rig.finish(running));
  // One call carries both ids: "aa", whose file moved, and "cc", which has no file. "bb" is left
  // out because its file didn't go.
  EXPECT_EQ(rig.cloud.calls, QStringList({"trash aa,cc"}));
  // The order is moved, not moved, cloud. The counts overlap: "aa" is in the first toast and again
  // among the 2 of the last.
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item went to the Trash.",
                                           "error: 1 item didn't go and stays where it was.",
                                           "info: 2 items stay in the Cloud Trash for 30 days."}));
  EXPECT_FALSE(rig.actions.canUndo());
  EXPECT_EQ(rig.favouriteRows(), QStringList());  // cleared at once: no undo
}

TEST_F(TrashCloudTest, OnlyCloudItemsShowOnlyTheCloudToast) {
  rig.cloud.bound = true;
  auto running =
      rig.start(rig.actions.moveToTrash(rig.context(), {cloudEntry("aa"), cloudEntry("bb")}));
  EXPECT_EQ(rig.dialogLines(),
            QStringList({"Delete from the cloud?",
                         "These 2 items aren't on this computer. They stay in the Cloud Trash for "
                         "30 days.",
                         "[Cancel]", "[Delete]"}));
  rig.press("Delete");
  EXPECT_TRUE(rig.finish(running));
  // No local file was involved, so the toast about the Trash is left out instead of counting zero.
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 2 items stay in the Cloud Trash for 30 days."}));
}

// The question is still asked while the cloud is unbound. After Delete the action answers false
// without calling the service, and the error toast is all that happens.
TEST_F(TrashCloudTest, OnlyCloudItemsWhileTheCloudIsNotBoundChangeNothing) {
  auto running = rig.start(rig.actions.moveToTrash(rig.context(), {cloudEntry("aa")}));
  rig.press("Delete");
  EXPECT_FALSE(rig.finish(running));
  EXPECT_TRUE(rig.cloud.calls.isEmpty());
  EXPECT_EQ(rig.toastLines(),
            QStringList({"error: Couldn't do it. Check your internet and try again."}));
}

}  // namespace
