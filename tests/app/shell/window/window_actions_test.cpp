#include "app/shell/window/window_actions.h"

#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_context_menus.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/shell/window/window_state_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace vellora::shell;
using namespace vellora::shell::testing;
using namespace Qt::StringLiterals;
using vellora::kit::AppMenuEntry;
using vellora::kit::AppMenuItem;
using vellora::kit::AppMenuSeparator;
using vellora::library::MediaOrigin;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// The names of the callbacks that are present.
QStringList present(const WindowActions& a) {
  // The result follows the order of this table and is compared with ordered lists, so a new action
  // needs the matching place in both. toggleInspectorOrInfo, sendFeedback and quit are not in it,
  // so these comparisons say nothing about them.
  const std::pair<const char*, const WindowActions::Action*> all[] = {
      {"open", &a.open},
      {"favourite", &a.favourite},
      {"addToAlbum", &a.addToAlbum},
      {"hide", &a.hide},
      {"download", &a.download},
      {"reveal", &a.reveal},
      {"copy", &a.copy},
      {"removeFromAlbum", &a.removeFromAlbum},
      {"setCover", &a.setCover},
      {"trash", &a.trash},
      {"restore", &a.restoreFromCloudTrash},
      {"deleteForever", &a.deleteForever},
      {"selectAll", &a.selectAll},
      {"deselectAll", &a.deselectAll},
      {"selectDay", &a.selectDay},
      {"filter", &a.filter},
      {"zoomIn", &a.zoomIn},
      {"zoomOut", &a.zoomOut},
      {"actualSize", &a.actualSize},
      {"toggleSidebar", &a.toggleSidebar},
      {"showCloudTrash", &a.showCloudTrash},
      {"downloadAll", &a.downloadAll},
      {"rescanAll", &a.rescanAll},
      {"undo", &a.undo},
      {"runBackupNow", &a.runBackupNow},
      {"pauseOrResume", &a.pauseOrResumeBackup},
      {"backupSettings", &a.backupSettings},
  };
  QStringList out;
  for (const auto& [name, action] : all) {
    // The table holds addresses of members, which are not null; the extra dereference asks whether
    // the callback itself is set.
    if (*action) out << QString::fromLatin1(name);
  }
  return out;
}

// "Label*" for an enabled entry, "Label" for a disabled one, "-" for a separator.
QStringList describe(const std::vector<AppMenuEntry>& menu) {
  QStringList out;
  for (const AppMenuEntry& entry : menu) {
    // An entry that is neither a separator nor an item would add no text, so a list shorter than
    // the menu points to another kind of entry.
    if (std::holds_alternative<AppMenuSeparator>(entry)) {
      out << u"-"_s;
    } else if (const auto* item = std::get_if<AppMenuItem>(&entry)) {
      out << item->label + (item->action ? u"*"_s : u""_s);
    }
  }
  return out;
}

// Runs the first enabled entry with this label and stops there. A missing or disabled entry is
// reported as a failure without ending the test, so the check for its effect further down will
// usually fail as well.
void run(const std::vector<AppMenuEntry>& menu, const QString& label) {
  for (const AppMenuEntry& entry : menu) {
    const auto* item = std::get_if<AppMenuItem>(&entry);
    if (item && item->label == label && item->action) return item->action();
  }
  ADD_FAILURE() << "no enabled entry " << label.toStdString();
}

// The view commands at zoom step 2 with something selected: deselectAll is in, actualSize is not.
// The names keep the order used by present, so the list fits between the item actions and the two
// cloud commands.
const QStringList kViewActions = {u"selectAll"_s, u"deselectAll"_s, u"selectDay"_s,    u"filter"_s,
                                  u"zoomIn"_s,    u"zoomOut"_s,     u"toggleSidebar"_s};

class WindowActionsTest : public ::testing::Test {
 protected:
  // Builds a state from the rig as it is set up at this moment, so switches meant to hold from the
  // start must be set before the call. Waiting for the preferences keeps their late arrival from
  // overlapping with what the test does next. EXPECT is used because an ASSERT needs a function
  // that returns void.
  LibraryWindowState& started() {
    LibraryWindowState& state = r.makeState();
    state.start();
    EXPECT_TRUE(spinUntil([&] { return state.preferencesLoaded(); }));
    return state;
  }

  WindowStateRig r;
  // Two items on the device and one that is only in the cloud. The call log writes them as f:00,
  // f:00 and c:00, so it shows origin and number but cannot tell the two device items apart.
  const MediaEntry local = entry(1);
  const MediaEntry other = entry(2);
  const MediaEntry cloudOnly = entry(3, MediaOrigin::cloud);
};

TEST_F(WindowActionsTest, EachStateLeavesOnlyTheActionsItAllows) {
  struct Case {
    const char* name;
    LibrarySection section;
    bool cloud = false;
    std::vector<MediaEntry> items;
    QSet<QString> selected;
    // Focus is kept apart from the selection: with nothing selected, a focused item is enough to
    // enable the item commands, while deselectAll stays absent.
    std::optional<QString> focus;
    std::optional<QString> open;
    // The rows use steps 0, 2 and 4. zoomOut is missing at 0 and zoomIn at 4; actualSize is
    // missing at 2 and present at the other two.
    int zoom = 2;
    QStringList expected;
  };
  const QString l = local.key(), c = cloudOnly.key();
  const LibrarySection timeline;
  // Joins lists in the order given, so the item actions have to be passed first and the view
  // actions second to match present.
  auto with = [](QStringList a, const QStringList& b) { return a + b; };
  // Neighbouring rows show what each condition takes away. An open viewer drops open and the view
  // commands; a cloud-only item swaps reveal and copy for download; the Hidden section drops
  // favourite and addToAlbum; an album adds removeFromAlbum and setCover. The empty calendar loses
  // selectAll, selectDay and filter but can still zoom.
  const Case cases[] = {
      {"nothing selected",
       timeline,
       false,
       {local, other},
       {},
       {},
       {},
       2,
       {u"selectAll"_s, u"selectDay"_s, u"filter"_s, u"zoomIn"_s, u"zoomOut"_s,
        u"toggleSidebar"_s}},
      {"focus only",
       timeline,
       false,
       {local, other},
       {},
       l,
       {},
       2,
       {u"open"_s, u"favourite"_s, u"addToAlbum"_s, u"hide"_s, u"reveal"_s, u"copy"_s, u"trash"_s,
        u"selectAll"_s, u"selectDay"_s, u"filter"_s, u"zoomIn"_s, u"zoomOut"_s,
        u"toggleSidebar"_s}},
      {"viewer open",
       timeline,
       false,
       {local, other},
       {l},
       l,
       l,
       2,
       {u"favourite"_s, u"addToAlbum"_s, u"hide"_s, u"reveal"_s, u"copy"_s, u"trash"_s}},
      {"one cloud-only item",
       timeline,
       true,
       {local, cloudOnly},
       {c},
       c,
       {},
       2,
       with({u"open"_s, u"favourite"_s, u"addToAlbum"_s, u"hide"_s, u"download"_s, u"trash"_s},
            kViewActions) +
           QStringList{u"showCloudTrash"_s, u"downloadAll"_s}},
      {"cloud trash",
       LibrarySection::of(SectionKind::cloudTrash),
       true,
       {cloudOnly},
       {c},
       c,
       {},
       2,
       with({u"open"_s, u"trash"_s, u"restore"_s, u"deleteForever"_s}, kViewActions) +
           QStringList{u"showCloudTrash"_s, u"downloadAll"_s}},
      {"Hidden",
       LibrarySection::of(SectionKind::hidden),
       false,
       {local},
       {l},
       l,
       {},
       2,
       with({u"open"_s, u"hide"_s, u"reveal"_s, u"copy"_s, u"trash"_s}, kViewActions)},
      {"album",
       LibrarySection::album(5),
       false,
       {local},
       {l},
       l,
       {},
       2,
       with({u"open"_s, u"favourite"_s, u"addToAlbum"_s, u"hide"_s, u"reveal"_s, u"copy"_s,
             u"removeFromAlbum"_s, u"setCover"_s, u"trash"_s},
            kViewActions)},
      {"zoom 0",
       timeline,
       false,
       {local},
       {},
       {},
       {},
       0,
       {u"selectAll"_s, u"selectDay"_s, u"filter"_s, u"zoomIn"_s, u"actualSize"_s,
        u"toggleSidebar"_s}},
      {"zoom 4",
       timeline,
       false,
       {local},
       {},
       {},
       {},
       4,
       {u"selectAll"_s, u"selectDay"_s, u"filter"_s, u"zoomOut"_s, u"actualSize"_s,
        u"toggleSidebar"_s}},
      {"empty calendar",
       LibrarySection::of(SectionKind::calendar),
       false,
       {},
       {},
       {},
       {},
       2,
       {u"zoomIn"_s, u"zoomOut"_s, u"toggleSidebar"_s}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The rig is shared by all rows, so the switch is written for each one, also when it is false;
    // otherwise a cloud row would leak into the next.
    r.cloud.on = k.cloud;
    LibraryWindowState& state = started();
    state.navigation().selectSection(k.section);
    r.show(k.items);
    state.setZoomStep(k.zoom);
    // The selection is applied after the items are in place, since its keys refer to them, and the
    // viewer is opened last, on top of that selection.
    state.selection().setSelection(k.selected, std::nullopt, k.focus);
    if (k.open) state.navigation().setOpenItem(*k.open);
    EXPECT_EQ(present(windowActions(state)), k.expected);
  }
}

// One trash callback has two meanings: on the timeline it moves the selected items to the trash,
// and in the cloud trash it purges them. The actions are fetched again after each change because
// they are built from the state passed in.
TEST_F(WindowActionsTest, DeletePurgesInTheCloudTrashAndInfoFollowsTheViewer) {
  r.cloud.on = true;
  LibraryWindowState& state = started();
  r.show({local, other});
  state.selection().setSelection({local.key(), other.key()});
  windowActions(state).trash();
  state.navigation().selectSection(LibrarySection::of(SectionKind::cloudTrash));
  r.show({cloudOnly});
  state.selection().setSelection({cloudOnly.key()});
  windowActions(state).trash();
  // Both commands finish on the event loop. Waiting for two lines as well as the purge keeps the
  // later check for the trash line from running too early.
  ASSERT_TRUE(spinUntil(
      [&] { return r.calls.lines.size() >= 2 && r.calls.lines.contains(u"purge c:00"_s); }));
  EXPECT_TRUE(r.calls.lines.contains(u"trash f:00,f:00"_s));

  // Closed viewer: the inspector; open viewer: the viewer's information panel.
  state.navigation().selectSection(LibrarySection());
  r.show({local});
  windowActions(state).toggleInspectorOrInfo();
  // The first toggle hides the inspector and leaves the viewer's panel alone. The second, with an
  // item open, does the reverse, so the inspector must still be hidden at the end.
  EXPECT_FALSE(r.layout.layout().inspectorVisible);
  EXPECT_FALSE(state.viewerInfo());
  state.navigation().setOpenItem(local.key());
  windowActions(state).toggleInspectorOrInfo();
  EXPECT_TRUE(state.viewerInfo());
  EXPECT_FALSE(r.layout.layout().inspectorVisible);
}

TEST_F(WindowActionsTest, TheItemMenuFollowsTheItemsAndTheSection) {
  struct Case {
    const char* name;
    LibrarySection section;
    std::vector<MediaEntry> items;
    QSet<QString> favourites;
    bool downloading = false;
    // The opposite of the layout's own flag. Info is enabled just in the row where this is true,
    // as it has nothing to bring up while the inspector is showing.
    bool inspectorHidden = false;
    QStringList expected;
  };
  const LibrarySection timeline;
  const QString fm = u"Show in File Manager"_s;
  const QString fmOn = fm + u"*"_s;
  // Unavailable entries mostly stay in the menu, disabled, instead of vanishing: with no items,
  // Open and Copy are still listed. Download is different and appears just for the cloud-only
  // item, disabled while a download runs. Two items disable Open and the file manager entry but
  // keep Copy. A mixed list offers Favorite, and Unfavorite needs each item to be a favourite
  // already.
  const Case cases[] = {
      {"one cloud-only item",
       timeline,
       {cloudOnly},
       {},
       false,
       false,
       {u"Open*"_s, u"-"_s, u"Favorite*"_s, u"Add to Album…*"_s, u"Hide*"_s, u"Download*"_s, u"-"_s,
        fm, u"Copy"_s, u"Info"_s, u"-"_s, u"Move to Trash*"_s}},
      {"a download running",
       timeline,
       {cloudOnly},
       {},
       true,
       false,
       {u"Open*"_s, u"-"_s, u"Favorite*"_s, u"Add to Album…*"_s, u"Hide*"_s, u"Download"_s, u"-"_s,
        fm, u"Copy"_s, u"Info"_s, u"-"_s, u"Move to Trash*"_s}},
      {"favourites and not",
       timeline,
       {local, other},
       {local.key()},
       false,
       false,
       {u"Open"_s, u"-"_s, u"Favorite*"_s, u"Add to Album…*"_s, u"Hide*"_s, u"-"_s, fm, u"Copy*"_s,
        u"Info"_s, u"-"_s, u"Move to Trash*"_s}},
      {"all favourites",
       timeline,
       {local},
       {local.key()},
       false,
       false,
       {u"Open*"_s, u"-"_s, u"Unfavorite*"_s, u"Add to Album…*"_s, u"Hide*"_s, u"-"_s, fmOn,
        u"Copy*"_s, u"Info"_s, u"-"_s, u"Move to Trash*"_s}},
      {"Hidden",
       LibrarySection::of(SectionKind::hidden),
       {local},
       {},
       false,
       false,
       {u"Open*"_s, u"-"_s, u"Unhide*"_s, u"-"_s, fmOn, u"Copy*"_s, u"Info"_s, u"-"_s,
        u"Move to Trash*"_s}},
      {"album",
       LibrarySection::album(3),
       {local},
       {},
       false,
       false,
       {u"Open*"_s, u"-"_s, u"Favorite*"_s, u"Add to Album…*"_s, u"Hide*"_s, u"-"_s, fmOn,
        u"Copy*"_s, u"Remove from Album*"_s, u"Use as Cover*"_s, u"Info"_s, u"-"_s,
        u"Move to Trash*"_s}},
      {"nothing, inspector hidden",
       timeline,
       {},
       {},
       false,
       true,
       {u"Open"_s, u"-"_s, u"Favorite"_s, u"Add to Album…"_s, u"Hide"_s, u"-"_s, fm, u"Copy"_s,
        u"Info*"_s, u"-"_s, u"Move to Trash"_s}},
      {"cloud trash",
       LibrarySection::of(SectionKind::cloudTrash),
       {cloudOnly},
       {},
       false,
       false,
       {u"Open*"_s, u"-"_s, u"Restore*"_s, u"Delete Forever*"_s}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    r.cloud.downloading = k.downloading;
    // Awaited before the state is built, so the menu cannot see the visibility left over from the
    // previous row.
    vellora::testing::await(r.layout.setInspectorVisible(!k.inspectorHidden));
    LibraryWindowState& state = started();
    state.navigation().selectSection(k.section);
    r.show(k.items, k.favourites);
    // The items are passed in directly and the loop selects nothing, so the menu has to follow its
    // argument and not the selection.
    EXPECT_EQ(describe(itemContextMenu(state, k.items)), k.expected);
  }
}

TEST_F(WindowActionsTest, ItemMenuEntriesActOnTheirItems) {
  LibraryWindowState& state = started();
  // The second argument lists the favourites: local is one and other is not, which makes the pair
  // below a mixed list.
  r.show({local, other}, {local.key()});
  run(itemContextMenu(state, {local, other}), u"Favorite"_s);  // a mixed list: marks all
  run(itemContextMenu(state, {local}), u"Unfavorite"_s);
  state.navigation().selectSection(LibrarySection::of(SectionKind::hidden));
  r.show({local});
  run(itemContextMenu(state, {local}), u"Unhide"_s);
  // Unhide is started last, so its line is the one to wait for before the two earlier calls are
  // looked up.
  ASSERT_TRUE(spinUntil([&] { return r.calls.lines.contains(u"unhide f:00"_s); }));
  EXPECT_TRUE(r.calls.lines.contains(u"favourite f:00,f:00"_s));
  EXPECT_TRUE(r.calls.lines.contains(u"unfavourite f:00"_s));
}

TEST_F(WindowActionsTest, FolderMenusOfRootsAndSubfolders) {
  LibraryWindowState& state = started();
  vellora::library::LibraryRoot shown;
  shown.id = u"r1"_s;
  shown.path = u"/photos"_s;
  // A copy of the first root, so the two differ just in id and availability and any difference
  // between the menus comes from those.
  vellora::library::LibraryRoot away = shown;
  away.id = u"r2"_s;
  away.available = false;
  r.sidebar.fixed = std::vector{shown, away};
  const QString fm = u"Show in File Manager"_s;
  // A subfolder is named by its root's id followed by its path, and gets just the file manager
  // entry. Rescan and Remove belong to the root, and stay enabled on an unavailable one while the
  // file manager entry does not.
  EXPECT_EQ(describe(folderContextMenu(state, u"r1/Trips"_s)), QStringList{fm + u"*"_s});
  EXPECT_EQ(describe(folderContextMenu(state, u"r2"_s)),
            (QStringList{fm, u"Rescan*"_s, u"-"_s, u"Remove…*"_s}));
  // An id that matches no root gives an empty menu rather than a failure.
  EXPECT_TRUE(folderContextMenu(state, u"r9"_s).empty());
}

TEST_F(WindowActionsTest, TheToolbarFolderMenuOffersTheBackupEntryWhileSignedIn) {
  LibraryWindowState& state = started();
  vellora::library::LibraryRoot root;
  root.id = u"r1"_s;
  root.path = u"/p"_s;
  EXPECT_EQ(describe(vellora::testing::await(toolbarFolderMenu(state, root))),
            QStringList{u"Remove…*"_s});

  r.backup.statuses.publish(BackupStatus{.signedIn = true, .accountId = u"A"_s});
  // Listing the root as excluded makes the entry start unchecked, so running it must ask for the
  // opposite and include r1.
  r.backup.excluded = {u"r1"_s};
  auto menu = vellora::testing::await(toolbarFolderMenu(state, root));
  EXPECT_EQ(describe(menu), (QStringList{u"Included in backup*"_s, u"-"_s, u"Remove…*"_s}));
  EXPECT_EQ(std::get<AppMenuItem>(menu.front()).checked, false);
  run(menu, u"Included in backup"_s);
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(u"included r1 true"_s); }));

  vellora::testing::LogCapture log;
  r.backup.excludedFails = true;
  // If the excluded folders cannot be read, the menu must still open. It falls back to its
  // signed-out form, and the error shows up in the log by its type name alone.
  EXPECT_EQ(describe(vellora::testing::await(toolbarFolderMenu(state, root))),
            QStringList{u"Remove…*"_s});
  EXPECT_EQ(log.lines,
            QStringList{u"janela: as pastas do backup não foram lidas: runtime_error"_s});
}

TEST_F(WindowActionsTest, TheSidebarRootMenuLeadsWithTheBackupEntryOnlyWhileSignedIn) {
  LibraryWindowState& state = started();
  vellora::library::LibraryRoot shown;
  shown.id = u"r1"_s;
  shown.path = u"/photos"_s;
  r.sidebar.fixed = std::vector{shown};
  const QString fm = u"Show in File Manager"_s;
  // Serves twice: as the complete menu while signed out, and as the tail that must follow the
  // backup entry and its separator once signed in.
  const QStringList plain{fm + u"*"_s, u"Rescan*"_s, u"-"_s, u"Remove…*"_s};
  EXPECT_EQ(describe(vellora::testing::await(sidebarFolderMenu(state, u"r1"_s))), plain);

  r.backup.statuses.publish(BackupStatus{.signedIn = true, .accountId = u"A"_s});
  auto menu = vellora::testing::await(sidebarFolderMenu(state, u"r1"_s));
  QStringList withBackup{u"Included in backup*"_s, u"-"_s};
  withBackup << plain;
  EXPECT_EQ(describe(menu), withBackup);
  // Nothing is excluded here, so the entry starts checked and running it asks to leave r1 out, the
  // reverse of the toolbar test.
  EXPECT_EQ(std::get<AppMenuItem>(menu.front()).checked, true);
  run(menu, u"Included in backup"_s);
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(u"included r1 false"_s); }));
  vellora::testing::LogCapture log;
  r.backup.includeFails = true;
  // Runs the entry of the menu built earlier, so the failure happens inside the action, not while
  // the menu is being read. It must end as a log line, since nobody is waiting for the result.
  run(menu, u"Included in backup"_s);
  EXPECT_TRUE(spinUntil([&] { return !log.lines.isEmpty(); }));
  EXPECT_EQ(log.lines, QStringList{u"janela: a pasta não mudou no backup: runtime_error"_s});
  // A subfolder has no backup entry of its own.
  EXPECT_EQ(describe(vellora::testing::await(sidebarFolderMenu(state, u"r1/Trips"_s))),
            QStringList{fm + u"*"_s});
}

TEST_F(WindowActionsTest, ItemsOpenByKindAndTheViewerClampsItsIndex) {
  LibraryWindowState& state = started();
  // The kind and the origin count before the file name. A .txt on the device cannot be opened, yet
  // the same ending is accepted for a cloud item and for one whose kind is video.
  const MediaEntry text = entry(5, MediaOrigin::device, std::nullopt, false, u"notes.txt"_s);
  const MediaEntry video = entry(6, MediaOrigin::device, std::nullopt, false, u"clip.txt"_s,
                                 vellora::library::MediaKind::video);
  EXPECT_TRUE(state.canOpenItem(local));
  EXPECT_TRUE(state.canOpenItem(entry(7, MediaOrigin::cloud, std::nullopt, false, u"x.txt"_s)));
  EXPECT_FALSE(state.canOpenItem(text));
  EXPECT_FALSE(viewerCanOpenItem(state, text));
  EXPECT_TRUE(viewerCanOpenItem(state, video));

  const vellora::views::SectionItems items(vellora::library::IndexItemList({local, other}));
  EXPECT_EQ(viewerCurrentItem(items, 1), other);
  // Two items have indexes 0 and 1, so 9 falls back to the last one. With no items there is
  // nothing to fall back to, and the result is empty.
  EXPECT_EQ(viewerCurrentItem(items, 9), other);
  EXPECT_EQ(viewerCurrentItem(vellora::views::SectionItems(), 0), std::nullopt);
}

TEST(WindowLinksTest, TheFeedbackSubjectIsEncodedWholeIntoTheMailLink) {
  struct Case {
    QString subject;
    QByteArray encoded;
  };
  // Characters with a meaning in a link must be escaped. Left raw, the & in a&b=c#d?e+f would end
  // the subject after its first letter and the # would start a fragment. Spaces become %20, and ä
  // becomes its two UTF-8 bytes, %C3%A4.
  const Case cases[] = {
      {u"Vellora 0.1.1 (Computer)"_s,
       "mailto:me@x.example?subject=Vellora%200.1.1%20%28Computer%29"},
      {u"a&b=c#d?e+f"_s, "mailto:me@x.example?subject=a%26b%3Dc%23d%3Fe%2Bf"},
      {u"Välkommen 100%"_s, "mailto:me@x.example?subject=V%C3%A4lkommen%20100%25"},
  };
  for (const Case& c : cases) {
    const QUrl url = WindowLinks::feedbackMail(u"me@x.example"_s, c.subject);
    EXPECT_EQ(url.toEncoded(), c.encoded);
    // The exact bytes are checked above; this reads the link the way a receiver would and expects
    // the subject back unchanged.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(u"subject"_s, QUrl::FullyDecoded), c.subject);
  }
}

TEST_F(WindowActionsTest, SendFeedbackMailsTheVersionAndQuitRunsTheCloseTasks) {
  LibraryWindowState& state = started();
  windowActions(state).sendFeedback();
  // An ASSERT, because the lines below read element 0 and there must be one.
  ASSERT_EQ(r.opened.size(), 1u);
  EXPECT_EQ(r.opened[0].scheme(), u"mailto"_s);
  EXPECT_EQ(QUrlQuery(r.opened[0]).queryItemValue(u"subject"_s, QUrl::FullyDecoded),
            u"Vellora 0.1.1 (Computer)"_s);

  windowActions(state).quit();
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(u"flush"_s); }));
}

}  // namespace

namespace {

TEST_F(WindowActionsTest, BackupCommandsLogTheirFailuresUnderTheirNames) {
  vellora::testing::LogCapture log;
  LibraryWindowState& state = started();
  r.backup.statuses.publish(BackupStatus{
      .signedIn = true, .loaded = true, .mediaAllowed = true, .enabled = true, .pendingCount = 3});
  // The published status has to reach the state first: the callbacks depend on it, and actions
  // built too early might lack them.
  ASSERT_TRUE(spinUntil([&] { return backupCanRunNow(state.backupStatus()); }));
  r.backup.actionsFail = true;
  // Pointers to members let one loop pick each callback from a newly built set of actions. The two
  // commands fail with different exception types, so the expected lines also show that the type
  // name is taken from the error itself.
  const struct {
    const char* name;
    WindowActions::Action WindowActions::*action;
    QString call;
    QString line;
  } cases[] = {
      {"send now", &WindowActions::runBackupNow, u"send now"_s,
       u"backup: o Enviar agora falhou: runtime_error"_s},
      {"pause or resume", &WindowActions::pauseOrResumeBackup, u"pause or resume"_s,
       u"backup: o Pausar ou Retomar falhou: invalid_argument"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowActions actions = windowActions(state);
    // Stops the test before an empty callback could be called on the next line.
    ASSERT_TRUE(actions.*c.action);
    (actions.*c.action)();
    EXPECT_TRUE(spinUntil([&] { return log.lines.contains(c.line); }));
    // The call was recorded before it failed, so the log line comes from the backup's error and
    // not from a command that never started.
    EXPECT_TRUE(r.calls.lines.contains(c.call));
  }
}

}  // namespace

namespace {

// The filter popover hangs from the toolbar's filter button: without it on screen the command
// opens nothing.
TEST_F(WindowActionsTest, FilterOpensOnlyFromAShownFilterButton) {
  r.window->resize(900, 600);
  vellora::kit::OverlayHost* host = vellora::kit::OverlayHost::install(r.window.get());
  r.window->show();
  LibraryWindowState& state = started();
  r.show({local, other});
  auto* button = new QWidget(r.window.get());
  button->setGeometry(10, 10, 28, 28);
  button->hide();
  // The hidden round goes first, while the host has no layers, so a count of 0 is meaningful
  // there. It tries the command twice: with no anchor at all, and with an anchor that exists but
  // is not visible.
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    button->setVisible(shown);
    state.setFilterAnchor(shown ? button : nullptr);
    if (!shown) {
      windowActions(state).filter();
      state.setFilterAnchor(button);  // there but hidden
    }
    windowActions(state).filter();
    // Gives a popover time to open. Without it the hidden round could pass just because nothing
    // had appeared yet.
    spin();
    EXPECT_EQ(host->layers().size(), shown ? 1u : 0u);
  }
  // Closes the open popover and lets that complete while the window and its overlay host are still
  // alive.
  for (vellora::kit::OverlayLayer* layer : host->layers()) layer->finish();
  spin();
}

}  // namespace
TEST_F(WindowActionsTest, TheAlbumMenuRenamesInTheSidebarOrTheToolbarAndDeletes) {
  LibraryWindowState& state = started();
  state.navigation().selectSection(LibrarySection::album(4));
  // Rename, a separator and Delete Album. The same menu object is used again at the end, after the
  // rename state has changed.
  std::vector<AppMenuEntry> menu = albumMenu(state, 4);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<AppMenuSeparator>(menu[1]));
  run(menu, u"Rename"_s);
  EXPECT_EQ(state.albumBeingRenamed().value(), std::optional<qint64>(4));
  // The toolbar's form renames in the title when its editor starts.
  state.albumBeingRenamed().set(std::nullopt);
  int titleEdits = 0;
  // The callback returns true to report that the title editor has started, so the sidebar must not
  // begin a rename of its own. The value was cleared just before; otherwise the 4 from the first
  // rename would still be there.
  run(albumMenu(state, 4, true,
                [&] {
                  ++titleEdits;
                  return true;
                }),
      u"Rename"_s);
  EXPECT_EQ(titleEdits, 1);
  EXPECT_FALSE(state.albumBeingRenamed().value());
  run(menu, u"Delete Album…"_s);
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(u"delete album 4"_s); }));
}
