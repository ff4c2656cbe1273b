/*
 * Checks the value that identifies a library section and the object that tracks which section and
 * item are showing. A section combines a kind with an album id or folder key where it needs one,
 * and its text id can be parsed back for the kinds that may be restored. The navigation tests
 * count changed signals to pin down which calls notify and which stay silent.
 */
#include "app/shell/section_navigation.h"
#include "app/shell/library_section.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vellora::shell {
namespace {

// Checks both directions with the same pairs. A default section is the timeline, and the
// favourites kind is stored as "favorites", so stored ids depend on that spelling.
TEST(LibrarySectionTest, StoredIdsRoundTripForTheRestorableKinds) {
  const struct {
    LibrarySection section;
    QString id;
  } cases[] = {
      {LibrarySection(), "timeline"},
      {LibrarySection::of(SectionKind::calendar), "calendar"},
      {LibrarySection::of(SectionKind::favourites), "favorites"},
      {LibrarySection::of(SectionKind::videos), "videos"},
      {LibrarySection::album(12), "album:12"},
      {LibrarySection::folder("r7/Trips/2024"), "folder:r7/Trips/2024"},
      {LibrarySection::folder("r7"), "folder:r7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(c.section.id(), c.id);
    EXPECT_EQ(parseSectionId(c.id), c.section);
  }
}

// Hidden and cloud trash have ids, yet parsing refuses them, so a saved id cannot reopen either
// one.
TEST(LibrarySectionTest, HiddenCloudTrashAndUnknownIdsRestoreNothing) {
  EXPECT_EQ(LibrarySection::of(SectionKind::hidden).id(), "hidden");
  EXPECT_EQ(LibrarySection::of(SectionKind::cloudTrash).id(), "cloud-trash");
  // Parsing is strict: a prefix needs a value, an album id must be digits only, so 12x and a
  // leading space fail, and case and spelling must match exactly.
  for (const QString id : {"hidden", "cloud-trash", "folder:", "album:", "album:12x", "album: 12",
                           "album:abc", "Timeline", "", "favourites"}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(parseSectionId(id), std::nullopt);
  }
}

TEST(LibrarySectionTest, EqualityFollowsTheKindAndWhatItCarries) {
  EXPECT_EQ(LibrarySection::album(12), LibrarySection::album(12));
  EXPECT_NE(LibrarySection::album(12), LibrarySection::album(13));
  // Both carry the text 12, but the kinds differ, so they are different sections.
  EXPECT_NE(LibrarySection::album(12), LibrarySection::folder("12"));
  EXPECT_EQ(LibrarySection::folder("r/a"), LibrarySection::folder("r/a"));
  EXPECT_NE(LibrarySection::folder("r/a"), LibrarySection::folder("r/A"));
  // A fixed kind cannot be made to carry an album or folder.
  EXPECT_EQ(LibrarySection::of(SectionKind::album), LibrarySection());
  // Equal sections must hash alike, or hashed containers would fail to find them.
  EXPECT_EQ(qHash(LibrarySection::album(3)), qHash(LibrarySection::album(3)));
}

// Only the first slash separates root from path; later ones belong to the path. A key without a
// slash is the root itself, with an empty path.
TEST(LibrarySectionTest, AFolderKeySplitsAtItsFirstSlash) {
  const LibrarySection below = LibrarySection::folder("r7/Trips/2024");
  EXPECT_EQ(below.folderRootId(), "r7");
  EXPECT_EQ(below.folderPath(), "Trips/2024");
  const LibrarySection root = LibrarySection::folder("r7");
  EXPECT_EQ(root.folderRootId(), "r7");
  EXPECT_TRUE(root.folderPath().isEmpty());
}

// One spy counts through the whole test, so each expected number is a running total and depends on
// the calls before it.
TEST(SectionNavigationTest, ReselectingClosesAnOpenItemAndIsOtherwiseSilent) {
  SectionNavigation navigation;
  QSignalSpy changed(&navigation, &SectionNavigation::changed);
  EXPECT_EQ(navigation.currentSection(), LibrarySection());

  navigation.selectSection(LibrarySection());
  EXPECT_EQ(changed.count(), 0);

  navigation.setOpenItem("f:1");
  // Setting the item that is already open does not notify, so two calls give a count of 1.
  navigation.setOpenItem("f:1");
  EXPECT_EQ(changed.count(), 1);
  // The section stays the same, but the open item is closed, and that counts as one change.
  navigation.selectSection(LibrarySection());
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(navigation.openItem(), std::nullopt);

  navigation.selectSection(LibrarySection::album(4));
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(navigation.currentSection(), LibrarySection::album(4));
  navigation.selectSection(LibrarySection::album(4));
  EXPECT_EQ(changed.count(), 3);

  // Nothing is open here, so clearing is silent. The open and clear that follow notify once each,
  // taking the total from 3 to 5.
  navigation.clearOpenItem();
  EXPECT_EQ(changed.count(), 3);
  navigation.setOpenItem("f:2");
  navigation.clearOpenItem();
  EXPECT_EQ(changed.count(), 5);
  EXPECT_EQ(navigation.openItem(), std::nullopt);
}

// Focus is kept separately for each section, and a section never visited has none. Passing nullopt
// forgets the entry, and none of these calls emits changed.
TEST(SectionNavigationTest, RemembersTheFocusPerSectionWithoutNotifying) {
  SectionNavigation navigation;
  QSignalSpy changed(&navigation, &SectionNavigation::changed);
  navigation.setRememberedFocus(LibrarySection::album(1), "f:a");
  navigation.setRememberedFocus(LibrarySection::folder("r"), "f:b");
  EXPECT_EQ(navigation.rememberedFocus(LibrarySection::album(1)), "f:a");
  EXPECT_EQ(navigation.rememberedFocus(LibrarySection::folder("r")), "f:b");
  EXPECT_EQ(navigation.rememberedFocus(LibrarySection()), std::nullopt);
  navigation.setRememberedFocus(LibrarySection::album(1), std::nullopt);
  EXPECT_EQ(navigation.rememberedFocus(LibrarySection::album(1)), std::nullopt);
  EXPECT_EQ(changed.count(), 0);
}

}  // namespace
}  // namespace vellora::shell
