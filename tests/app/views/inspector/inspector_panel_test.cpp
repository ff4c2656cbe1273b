/*
 * Checks what the inspector panel shows for a section, a selection and a single item. Most tests
 * put rows into the library index, build an InspectorInputs, pass it to setInputs() and read back
 * the summary, the rows or child widgets found by object name. The panel draws at once what the
 * inputs already hold and adds sizes, folder and cloud state as their loads finish, so loaded
 * values are checked after the event loop has run. The last test swaps the index for a library
 * answered by hand, to deliver results in the wrong order.
 */
#include "app/views/inspector/inspector_panel.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/chip.h"
#include "app/kit/mg/inspector_property.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/grid/count_message.h"
#include "tests/app/views/inspector/inspector_rig.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::views;
using namespace vellora::views::testing;
using database::testing::StatementLog;
using library::MediaEntry;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// Serves as the root's id and as the first part of folder keys, as in kRoot + "/2024".
const QString kRoot = u"0123456789abcdef0123456789abcdef"_qs;
const QString kOffline = u"fedcba9876543210fedcba9876543210"_qs;

// `n` must be the number given to rows.row(), because the key made from it is what links this
// entry to its row in the index.
MediaEntry localItem(int n, const QString& name, int width = 4032, int height = 3024) {
  MediaEntry::Fields f;
  f.key = itemKey(n);
  f.name = name;
  f.width = width;
  f.height = height;
  f.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  // Widened before multiplying: 1'700'000'000 fits in an int, but a thousand times that does not.
  f.takenAtMs = qint64(1'700'000'000) * 1000;
  f.mime = u"image/jpeg"_qs;
  f.rootId = kRoot;
  return MediaEntry(f);
}

// A panel in a window with English texts, over a real library index.
class InspectorPanelTest : public ::testing::Test {
 protected:
  InspectorPanelTest() {
    panel = new InspectorPanel(&root.window);
    root.window.resize(320, 700);
    panel->resize(320, 700);
    root.window.show();
    // Registered before any test adds rows, since those rows name this root.
    rows.addRoot(kRoot, u"Photos"_qs);
  }

  InspectorInputs base() {
    InspectorInputs in;
    in.library = &rows.library;
    in.sectionTitle = u"Photos"_qs;
    // A fixed "now", 100'000 s (about 28 hours) after the capture time in localItem(), so the date
    // text doesn't depend on the day the test runs.
    in.referenceTime = QDateTime::fromSecsSinceEpoch(1'700'100'000);
    return in;
  }
  InspectorInputs selecting(QSet<QString> keys) {
    InspectorInputs in = base();
    in.selectedKeys = std::move(keys);
    return in;
  }
  // A shown item is also the whole selection. With keys but no item, as in selecting(), the panel
  // shows a summary instead.
  InspectorInputs showing(const MediaEntry& item) {
    InspectorInputs in = base();
    in.item = item;
    in.selectedKeys = {item.key()};
    return in;
  }
  // Gives a null string when the label is missing, which compares equal to an empty value;
  // hasRow() tells the two apart.
  QString row(const QString& label) const {
    for (const auto& [l, v] : panel->shownRows()) {
      if (l == label) return v;
    }
    return {};
  }
  bool hasRow(const QString& label) const {
    for (const auto& shown : panel->shownRows()) {
      if (shown.first == label) return true;
    }
    return false;
  }
  // The rows once the item's info has arrived (the Folder row needs it).
  void waitForInfo() {
    // A failed ASSERT in a helper leaves just the helper, so the test goes on and its own checks
    // report the missing rows.
    ASSERT_TRUE(spinUntil([&] { return hasRow(u"Folder"_qs) || hasRow(u"Where it is"_qs); }));
    spin(20);
  }

  // Declared before the window so that it is destroyed after it: the panel belongs to the window
  // and holds a pointer to this library.
  LibraryRows rows;
  vellora::testing::EnglishRoot root;
  InspectorPanel* panel = nullptr;
};

TEST_F(InspectorPanelTest, ASectionShowsItsCountThenItsSizeLoadedOnce) {
  std::vector<database::LibraryItemRow> items;
  for (int i = 0; i < 1234; ++i)
    items.push_back(rows.row(i, kRoot, u"2024/a%1.jpg"_qs.arg(i), 1000));
  rows.add(std::move(items));
  StatementLog log;
  // Tracing starts once the rows are in, so the log holds what the panel asks.
  const TracedStatements traced(rows.rig.libraryDb, log);

  InspectorInputs in = base();
  in.sectionCount = 1234;
  in.sectionSizeKnown = true;
  panel->setInputs(in);
  const QString counted =
      u"Photos · "_qs + countMessage(1234, l10n::AppLocalizations::of(panel).get());
  // Checked without running the event loop: the count comes with the inputs and doesn't wait for
  // the size query. The size then follows as 1234 × 1000 bytes = 1'234'000, shown as 1.2 MB.
  EXPECT_EQ(panel->summaryText(), counted);
  ASSERT_TRUE(spinUntil([&] { return panel->summaryText() == counted + u" · 1.2 MB"_qs; }));

  // The same scope and count again: no new query.
  panel->setInputs(in);
  spin(50);
  // One sum query for both setInputs() calls; repeating it would read the index on each rebuild of
  // the panel.
  EXPECT_EQ(log.take().filter(u"SUM(size)"_qs).size(), 1);
  EXPECT_EQ(panel->summaryText(), counted + u" · 1.2 MB"_qs);

  // A folder scope sums only the rows below it; without a known size the count is all.
  in.sectionScope = kRoot + u"/2024"_qs;
  // The panel shows the count it is given and doesn't count rows itself: 1234 rows still lie below
  // 2024, yet the text says 1233.
  in.sectionCount = 1233;
  panel->setInputs(in);
  ASSERT_TRUE(spinUntil([&] { return panel->summaryText().endsWith(u" · 1.2 MB"_qs); }));
  in.sectionSizeKnown = false;
  panel->setInputs(in);
  // The size goes away at once, although it had been loaded before.
  EXPECT_EQ(panel->summaryText(),
            u"Photos · "_qs + countMessage(1233, l10n::AppLocalizations::of(panel).get()));
}

TEST_F(InspectorPanelTest, AnEmptySectionHasNothingSelected) {
  InspectorInputs in = base();
  in.sectionSizeKnown = true;
  panel->setInputs(in);
  EXPECT_EQ(panel->summaryText(), u"Nothing selected."_qs);
}

TEST_F(InspectorPanelTest, SelectionsCountThenAddTheirLocalAndCloudSizes) {
  // 1000 + 2000 bytes give 3 KB, so units are steps of 1000.
  rows.add({rows.row(1, kRoot, u"a.jpg"_qs, 1000), rows.row(2, kRoot, u"b.jpg"_qs, 2000)});
  panel->setInputs(selecting({itemKey(1), itemKey(2)}));
  EXPECT_EQ(panel->summaryText(), u"2 items selected"_qs);
  ASSERT_TRUE(spinUntil([&] { return panel->summaryText() == u"2 items selected · 3 KB"_qs; }));

  // Only cloud items: the records (a live photo with its video) give the total.
  MapRecords records;
  records.add(u"aa"_qs, 1500);
  records.add(u"bb"_qs, 2000, 500);
  // A key without a record still counts as an item but adds no bytes: 1500 + 2000 + 500 = 4000 for
  // three items.
  InspectorInputs cloud = selecting({u"c:aa"_qs, u"c:bb"_qs, u"c:unknown"_qs});
  cloud.cloudSizeForKeys = &records;
  panel->setInputs(cloud);
  ASSERT_TRUE(spinUntil([&] { return panel->summaryText() == u"3 items selected · 4 KB"_qs; }));

  // Without the cloud sizes (the viewer's pane) the cloud part counts 0.
  cloud.selectedKeys.insert(itemKey(1));
  cloud.cloudSizeForKeys = nullptr;
  panel->setInputs(cloud);
  ASSERT_TRUE(spinUntil([&] { return panel->summaryText() == u"4 items selected · 1 KB"_qs; }));
}

TEST_F(InspectorPanelTest, ALongSelectionIsSummedFiveHundredIdsAtATime) {
  std::vector<database::LibraryItemRow> items;
  QSet<QString> keys;
  for (int i = 0; i < 1200; ++i) {
    items.push_back(rows.row(i, kRoot, u"b%1.jpg"_qs.arg(i), 1000));
    keys.insert(itemKey(i));
  }
  rows.add(std::move(items));
  StatementLog log;
  const TracedStatements traced(rows.rig.libraryDb, log);
  panel->setInputs(selecting(keys));
  ASSERT_TRUE(spinUntil([&] { return panel->summaryText().endsWith(u" · 1.2 MB"_qs); }));
  QList<qsizetype> sizes;
  // Each id is bound to its own placeholder, so the number of question marks is the number of ids
  // in that statement.
  for (const QString& sql : log.take().filter(u"SUM(size)"_qs)) sizes << sql.count(u'?');
  // The order in which the batches were logged is not part of the rule, so the sizes are sorted:
  // 1200 ids split into 500, 500 and 200.
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  EXPECT_EQ(sizes, QList<qsizetype>({500, 500, 200}));
}

TEST_F(InspectorPanelTest, AnItemShowsItsRowsInOrderFromTheIndex) {
  database::LibraryItemRow r = rows.row(1, kRoot, u"2024/trip/IMG_1.jpg"_qs, 3'500'000);
  r.tzOffsetMin = 120;  // this computer is at UTC+2 too (TZ of the test)
  // The second row has size 0 and is used further down, for the item without a Size row.
  rows.add({r, rows.row(2, kRoot, u"small.png"_qs, 0)});
  QStringList opened;
  QList<qint64> albumsOpened;
  InspectorInputs in = showing(localItem(1, u"IMG_1.jpg"_qs));
  in.openFolder = [&](const QString& key) { opened << key; };
  in.revealItem = [&](const MediaEntry& item) { opened << item.key(); };
  in.albumsOf = [](const MediaEntry&) {
    return QList<InspectorAlbum>{{7, u"Trip"_qs}, {9, u"Best"_qs}};
  };
  in.openAlbum = [&](qint64 id) { albumsOpened << id; };
  panel->setInputs(in);
  // Built at once without the info: no Folder row yet.
  EXPECT_FALSE(hasRow(u"Folder"_qs));
  EXPECT_TRUE(hasRow(u"File"_qs));
  waitForInfo();

  QStringList labels;
  for (const auto& shown : panel->shownRows()) labels << shown.first;
  EXPECT_EQ(labels, (QStringList{u"File"_qs, u"Date"_qs, u"Type"_qs, u"Dimensions"_qs, u"Size"_qs,
                                 u"Folder"_qs, u"Where it is"_qs}));
  // The capture offset equals this computer's, so the date carries no offset.
  EXPECT_FALSE(row(u"Date"_qs).contains(u"UTC"_qs));
  EXPECT_EQ(row(u"Type"_qs), u"JPEG"_qs);
  // 4032 × 3024 = 12'192'768 pixels, rounded to 12.2 MP.
  EXPECT_EQ(row(u"Dimensions"_qs), u"4,032 × 3,024 · 12.2 MP"_qs);
  EXPECT_EQ(row(u"Size"_qs), u"3.5 MB"_qs);
  // Made of the root's name and the file's folder. The key passed to openFolder has the root's id
  // in place of the name, as the click below shows.
  EXPECT_EQ(row(u"Folder"_qs), u"Photos/2024/trip"_qs);
  EXPECT_EQ(row(u"Where it is"_qs), u"On this computer"_qs);

  auto* file = panel->content()->findChild<kit::InspectorProperty*>(u"inspector-file-name"_qs);
  auto* folder = panel->content()->findChild<kit::InspectorProperty*>(u"inspector-folder"_qs);
  // link() is null for a value that can't be clicked, so this must hold before the clicks use it.
  ASSERT_TRUE(file && file->link() && folder && folder->link());
  EXPECT_NE(panel->content()->findChild<kit::InspectorProperty*>(u"inspector-where"_qs), nullptr);
  QTest::mouseClick(folder->link(), Qt::LeftButton);
  QTest::mouseClick(file->link(), Qt::LeftButton);
  EXPECT_EQ(opened, (QStringList{kRoot + u"/2024/trip"_qs, itemKey(1)}));

  ASSERT_NE(panel->content()->findChild<QWidget*>(u"inspector-albums-heading"_qs), nullptr);
  // The album's id is part of the object name, which lets the test pick the second chip and expect
  // 9 from the click.
  auto* chip = panel->content()->findChild<kit::MgChip*>(u"inspector-album-9"_qs);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->label(), u"Best"_qs);
  QTest::mouseClick(chip->labelRegion(), Qt::LeftButton);
  EXPECT_EQ(albumsOpened, QList<qint64>({9}));

  // Another capture offset shows; a small picture has no megapixels and no albums no heading.
  r.tzOffsetMin = -180;
  // Adds item 1 again with the new offset. Item 2 is shown in between, so going back is a change
  // of item and the row is read anew.
  rows.add({r});
  InspectorInputs again = showing(localItem(1, u"IMG_1.jpg"_qs));
  panel->setInputs(showing(localItem(2, u"small.png"_qs, 300, 300)));
  waitForInfo();
  // 90'000 pixels are 0.09 MP, too few to be worth showing.
  EXPECT_EQ(row(u"Dimensions"_qs), u"300 × 300"_qs);
  EXPECT_FALSE(hasRow(u"Size"_qs));  // 0 bytes
  EXPECT_EQ(panel->content()->findChild<QWidget*>(u"inspector-albums-heading"_qs), nullptr);
  panel->setInputs(again);
  // -180 minutes are -3 hours, written with the real minus sign U+2212 and not a hyphen.
  ASSERT_TRUE(spinUntil([&] { return row(u"Date"_qs).endsWith(u" (UTC\u22123)"_qs); }));
}

TEST_F(InspectorPanelTest, UnreachableAndVanishedFilesSaySoAndCannotBeRevealed) {
  rows.addRoot(kOffline, u"Archive"_qs, false);
  database::LibraryItemRow gone = rows.row(2, kRoot, u"gone.jpg"_qs, 10);
  // The row stays in the index with the time since which the file has been missing; that is what
  // separates a vanished file from an unreachable root.
  gone.missingSince = rows.t0;
  rows.add({rows.row(1, kOffline, u"far.jpg"_qs, 10), gone});
  await(rows.rig.roots.roots());

  InspectorInputs in = showing(localItem(1, u"far.jpg"_qs));
  in.unavailableRoots = {kOffline};
  // Given although it does nothing: the missing link below then comes from the file's state and
  // not from a missing callback.
  in.revealItem = [](const MediaEntry&) {};
  panel->setInputs(in);
  waitForInfo();
  EXPECT_EQ(row(u"Where it is"_qs), u"Unavailable: the folder Archive can't be reached."_qs);
  auto* file = panel->content()->findChild<kit::InspectorProperty*>(u"inspector-file-name"_qs);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->link(), nullptr);

  in = showing(localItem(2, u"gone.jpg"_qs));
  in.revealItem = [](const MediaEntry&) {};
  panel->setInputs(in);
  // Waits for the exact text, because waitForInfo() is content with the row being there, whatever
  // it says.
  ASSERT_TRUE(spinUntil([&] {
    return row(u"Where it is"_qs) == u"Unavailable: the file is no longer in the folder."_qs;
  }));
  file = panel->content()->findChild<kit::InspectorProperty*>(u"inspector-file-name"_qs);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->link(), nullptr);
}

TEST_F(InspectorPanelTest, ACloudOnlyItemReadsItsRecord) {
  MapRecords records;
  // The two parts are added up for the Size row: 4'000'000 + 1'000'000 = 5.0 MB.
  records.add(u"abc"_qs, 4'000'000, 1'000'000);
  MediaEntry::Fields f;
  // A cloud key is "c:" followed by the content id, the form the selection test uses too.
  f.key = u"c:abc"_qs;
  f.kind = library::MediaKind::video;
  f.origin = library::MediaOrigin::cloud;
  f.mime = u"video/quicktime"_qs;
  // Whole seconds are shown and the rest is cut off: 42.9 s reads 0:42, not 0:43.
  f.duration = std::chrono::milliseconds(42'900);
  f.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  f.contentId = u"abc"_qs;
  InspectorInputs in = showing(MediaEntry(f));
  // A single item takes its size from this source; a selection uses cloudSizeForKeys.
  in.cloudSizeSource = &records;
  panel->setInputs(in);
  // A fixed wait, because the rows of a cloud item hold no Folder row to mark the end of loading.
  spin(50);
  EXPECT_FALSE(hasRow(u"File"_qs));
  EXPECT_FALSE(hasRow(u"Folder"_qs));
  EXPECT_EQ(row(u"Type"_qs), u"MOV"_qs);
  EXPECT_EQ(row(u"Size"_qs), u"5.0 MB"_qs);
  EXPECT_EQ(row(u"Duration"_qs), u"0:42"_qs);
  EXPECT_EQ(row(u"Where it is"_qs), u"Only in the cloud"_qs);
}

// A presence source that answers what the test set, at once.
class FixedPresence final : public CloudPresenceSource {
 public:
  MediaCloudState state;
  // Shows whether the panel asked again when it was built again with the same item and source.
  int calls = 0;
  QCoro::Task<MediaCloudState> resolveCloudPresence(MediaEntry) override {
    ++calls;
    co_return MediaCloudState(state);
  }
};

TEST_F(InspectorPanelTest, AnItemDeletedElsewhereOffersToKeepItInTheCloud) {
  rows.add({rows.row(1, kRoot, u"a.jpg"_qs, 10)});
  FixedPresence presence;
  // This state with this reason is what brings up the button; the content id in the record is what
  // the click hands to keepInCloud.
  presence.state.queueRecord =
      BackupQueueRecord{database::BackupItemState::excluded, u"deletedElsewhere"_qs, u"cid"_qs};
  QStringList kept;
  InspectorInputs in = showing(localItem(1, u"a.jpg"_qs));
  in.cloudPresenceSource = &presence;
  in.keepInCloud = [&](const QString& id) { kept << id; };
  panel->setInputs(in);
  // Both appear once the presence has arrived. "Only on this computer" is a statement about the
  // cloud and needs that answer.
  ASSERT_TRUE(spinUntil([&] {
    return panel->content()->findChild<kit::MgButton*>(u"inspector-keep-in-cloud"_qs) != nullptr &&
           row(u"Where it is"_qs) == u"Only on this computer"_qs;
  }));
  QTest::mouseClick(panel->content()->findChild<kit::MgButton*>(u"inspector-keep-in-cloud"_qs),
                    Qt::LeftButton);
  EXPECT_EQ(kept, QStringList{u"cid"_qs});
  // Building again with the same item and source loads nothing again.
  panel->setInputs(in);
  spin(20);
  EXPECT_EQ(presence.calls, 1);
  // The source going away (the cloud catalog inactive) drops the presence.
  in.cloudPresenceSource = nullptr;
  panel->setInputs(in);
  // Changes at once, without an event loop turn. With no source the panel can't say whether a
  // cloud copy exists, so "Only" goes and the button with it.
  EXPECT_EQ(row(u"Where it is"_qs), u"On this computer"_qs);
  EXPECT_EQ(panel->content()->findChild<kit::MgButton*>(u"inspector-keep-in-cloud"_qs), nullptr);
}

TEST(InspectorPanelLoads, AResultForAnEarlierItemOrSelectionIsNeverShown) {
  vellora::testing::EnglishRoot root;
  auto* panel = new InspectorPanel(&root.window);
  GatedLibrary library;
  LibraryItemInfo a{.key = itemKey(1),
                    .rootId = kRoot,
                    .rootName = u"A-root"_qs,
                    .relativePath = u"a.jpg"_qs,
                    .available = true};
  // Differs from `a` in its key and root name, so the Folder row tells whose info is shown.
  LibraryItemInfo b = a;
  b.key = itemKey(2);
  b.rootName = u"B-root"_qs;
  library.infos = {{a.key, a}, {b.key, b}};
  library.sizes = {{itemKey(1), 1000}, {itemKey(2), 2000}, {itemKey(3), 4000}};

  InspectorInputs in;
  in.library = &library;
  in.item = localItem(1, u"a.jpg"_qs);
  panel->setInputs(in);
  in.item = localItem(2, u"b.jpg"_qs);
  panel->setInputs(in);
  // Answered before item 1, the reverse of the order asked. A panel that took whatever came last
  // would end up showing A-root.
  library.answer(u"info "_qs + itemKey(2));
  library.answer(u"info "_qs + itemKey(1));  // late, for the item no longer shown
  spin(10);
  // Without this flag the loop would pass when there is no Folder row at all.
  bool folderShown = false;
  for (const auto& [label, value] : panel->shownRows()) {
    if (label == u"Folder"_qs) {
      // The file lies directly in the root, so the folder text is the root's name alone.
      EXPECT_EQ(value, u"B-root"_qs);
      folderShown = true;
    }
  }
  EXPECT_TRUE(folderShown);

  in.item.reset();
  in.selectedKeys = {itemKey(1), itemKey(2)};
  panel->setInputs(in);
  in.selectedKeys = {itemKey(1), itemKey(3)};
  panel->setInputs(in);
  // The same reversal for selections: the current one is answered first, then the one it replaced.
  library.answer(u"sizes "_qs + QStringList({itemKey(1), itemKey(3)}).join(u','));
  library.answer(u"sizes "_qs + QStringList({itemKey(1), itemKey(2)}).join(u','));
  spin(10);
  // Both selections hold two items, so the size decides: 1000 + 4000 gives 5 KB, while the late
  // result would give 3 KB.
  EXPECT_EQ(panel->summaryText(), u"2 items selected · 5 KB"_qs);
}

}  // namespace
