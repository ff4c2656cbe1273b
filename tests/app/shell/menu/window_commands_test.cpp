// The menus, keys and sidebar of the library window over its real state: every path runs the
// same window callbacks under the same enable rules.

#include "app/shell/menu/window_commands.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/dialog_count.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/platform_shortcuts.h"
#include "app/shell/menu/window_bindings.h"
#include "app/shell/window/library_window_state.h"
#include "app/views/sidebar/window_sidebar.h"
#include "tests/app/shell/window/window_state_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace vellora;
using namespace vellora::shell;
using namespace vellora::shell::testing;
using vellora::library::MediaOrigin;
using vellora::testing::spinUntil;

namespace {

// Searches the menus in order and returns the first item with this label, or null. The pointer
// leads into `menus`, so it must not be used after that vector is replaced; the tests look the
// item up again after each rebuild. Labels are matched as shown on screen, so the caller passes
// the translated text.
const kit::AppMenuItem* findItem(const std::vector<kit::AppMenu>& menus, const QString& label) {
  for (const kit::AppMenu& menu : menus) {
    for (const kit::AppMenuEntry& entry : menu.entries) {
      const auto* item = std::get_if<kit::AppMenuItem>(&entry);
      // An entry is a variant; get_if gives null for the kinds that are not items, and those are
      // passed over.
      if (item && item->label == label) return item;
    }
  }
  return nullptr;
}

class WindowCommandsTest : public ::testing::Test {
 protected:
  // Makes and starts a new window state, then waits for its preferences, so that a test changes a
  // state that has finished loading.
  LibraryWindowState& started() {
    LibraryWindowState& state = r.makeState();
    state.start();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a reference.
    EXPECT_TRUE(spinUntil([&] { return state.preferencesLoaded(); }));
    return state;
  }

  WindowStateRig r;
};

TEST_F(WindowCommandsTest, MenuAndKeysFollowOneEnableRule) {
  const MediaEntry one = entry(1), two = entry(2);
  r.show({one, two});
  LibraryWindowState& state = started();
  // Step 4 is the top of the range, which runs from 0 to 4.
  state.setZoomStep(4);

  // A snapshot: which actions are present is settled in this call. After the state changes the
  // commands have to be built again, as happens below once the viewer is open.
  WindowCommands commands = windowCommands(state, r.window.get(), false, true);
  // Zoom in is off at the last step, in the menu and for the key alike.
  ASSERT_NE(findItem(commands.menus, "Larger Thumbnails"), nullptr);
  // An entry is disabled by having an empty action; a key is disabled by its intent missing from
  // the action map.
  EXPECT_FALSE(findItem(commands.menus, "Larger Thumbnails")->action);
  EXPECT_FALSE(commands.actions.contains(window_intents::zoomIn));
  ASSERT_TRUE(commands.actions.contains(window_intents::zoomOut));
  // Without cloud media the cloud trash is off in the menu and its key does nothing.
  EXPECT_FALSE(findItem(commands.menus, "Cloud Trash")->action);
  // Sections count from zero here, so 5 is the sixth, the cloud trash on Ctrl+6. Unlike zoomIn its
  // intent stays in the map, and the key is taken although it leads nowhere.
  ASSERT_TRUE(commands.actions.contains(window_intents::section(5)));

  commands.actions.value(window_intents::zoomOut)();
  EXPECT_EQ(state.zoomStep(), 3);
  findItem(commands.menus, "Select All")->action();
  EXPECT_EQ(state.selection().selected(), (QSet<QString>{one.key(), two.key()}));
  commands.actions.value(window_intents::section(5))();
  // Still the default section, so running the action did not navigate.
  EXPECT_EQ(state.navigation().currentSection(), LibrarySection());

  // The viewer open: Select All goes from both.
  state.navigation().setOpenItem(one.key());
  commands = windowCommands(state, r.window.get(), false, true);
  EXPECT_FALSE(findItem(commands.menus, "Select All")->action);
  // With the intent gone from the map, Ctrl+A is no longer taken by the window while the viewer is
  // open.
  EXPECT_FALSE(commands.actions.contains(window_intents::selectAll));
  // The same bindings object for every build.
  EXPECT_EQ(commands.bindings, windowShortcutMap(false));
}

TEST_F(WindowCommandsTest, TheSidebarRunsTheWindowsActions) {
  const MediaEntry one = entry(1), two = entry(2);
  r.show({one, two});
  LibraryWindowState& state = started();
  // Filled by the callback given to windowSidebarInputs(), apart from the rig's call log. It is
  // captured by reference and so must be declared before the inputs.
  QStringList toggled;
  views::LibrarySidebarInputs inputs =
      views::windowSidebarInputs(state, {}, [&](const QString& key, bool open) {
        toggled << key + (open ? QStringLiteral(" open") : QStringLiteral(" closed"));
      });
  // The addresses are compared: the sidebar watches the very object that startRenamingAlbum()
  // changes further down.
  EXPECT_EQ(inputs.editing, &state.albumBeingRenamed());

  inputs.selectSection(LibrarySection::album(4));
  EXPECT_EQ(state.navigation().currentSection(), LibrarySection::album(4));
  views::AlbumSummary album;
  album.id = 4;
  album.name = QStringLiteral("Pets");
  // Drops what start-up and the section change may have logged, leaving just the three calls made
  // next.
  r.calls.lines.clear();
  inputs.renameAlbum(album, QStringLiteral("Cats"));
  // "f:gone" is not among the items on show. The log expected below names a single item for this
  // call, so an unknown key is dropped and the rest of the drop goes ahead.
  inputs.addDroppedItems(album, {one.key(), QStringLiteral("f:gone")});
  inputs.createAlbumFromDroppedItems({two.key()});
  inputs.folderToggled(QStringLiteral("r1"), true);
  // The calls reach the log asynchronously. The result of the wait is not checked, because the
  // comparison that follows fails with the full log if one is late.
  spinUntil([&] { return r.calls.lines.size() >= 3; });
  EXPECT_EQ(r.calls.lines.join(QLatin1Char('|')).toStdString(),
            "rename 4 Cats|add to 4 f:00|new album f:00");
  // The toggle goes to the callback with the folder's key and its new state, and adds no line to
  // the call log above.
  EXPECT_EQ(toggled, QStringList{"r1 open"});

  // The album menu: rename starts the sidebar's inline editing.
  const auto menu = views::albumMenuEntries(
      r.window.get(), [&] { startRenamingAlbum(state, 4, false, {}); }, [] {});
  // Asserted before entries 0 and 2 are read. std::get throws if one of them is not an item.
  ASSERT_EQ(menu.size(), 3u);
  const auto& rename = std::get<kit::AppMenuItem>(menu[0]);
  EXPECT_EQ(rename.label, "Rename");
  EXPECT_EQ(std::get<kit::AppMenuItem>(menu[2]).label, "Delete Album…");
  rename.action();
  // The album id 4 now sits in the object that `inputs.editing` points to, which is how the
  // sidebar learns which row to edit.
  EXPECT_EQ(state.albumBeingRenamed().value(), std::optional<qint64>(4));
}

// The command table's rows and edge cases on the real window state: each case is a window
// state, one menu entry, whether it is enabled and, when it runs, the call it makes.
TEST_F(WindowCommandsTest, EntriesFollowTheirRowsInEveryState) {
  // Filled by position in the states below and applied to the window in the loop. An absent focus
  // or open item means that there is none; an open item means that the viewer is showing it.
  struct State {
    LibrarySection section;
    bool cloud = false;
    std::vector<MediaEntry> items;
    QSet<QString> selected;
    std::optional<QString> focus;
    std::optional<QString> open;
    // The default step: Default Size is disabled at 2 and enabled at 0.
    int zoom = 2;
  };
  const MediaEntry one = entry(1), two = entry(2), cloudOnly = entry(3, MediaOrigin::cloud);
  const QString a = one.key(), b = two.key(), c = cloudOnly.key();
  const LibrarySection timeline;
  // Nothing selected but a focus: the item commands act on the focused item alone.
  const State focusOnly{timeline, false, {one, two}, {}, b, {}, 2};
  // The viewer open over a selection of two: the viewed item, and no grid commands.
  const State viewer{timeline, false, {one, two}, {a, b}, a, a, 2};
  // The cloud is switched on in both states that hold the cloud-only item.
  const State cloudTrash{
      LibrarySection::of(SectionKind::cloudTrash), true, {cloudOnly}, {c}, c, {}, 2};
  const State cloudItem{timeline, true, {cloudOnly}, {c}, c, {}, 2};
  const State twoSelected{timeline, false, {one, two}, {a, b}, a, {}, 2};
  const State hidden{LibrarySection::of(SectionKind::hidden), false, {one}, {a}, a, {}, 2};
  const State oneSelected{timeline, false, {one}, {a}, a, {}, 2};
  const State album{LibrarySection::album(5), false, {one}, {a}, a, {}, 2};
  const State albumTwo{LibrarySection::album(5), false, {one, two}, {a, b}, a, {}, 2};
  // The two ends of the zoom range. At 0 Smaller Thumbnails is off, at 4 Larger Thumbnails is off.
  const State zoom0{timeline, false, {one}, {}, {}, {}, 0};
  const State zoom4{timeline, false, {one}, {}, {}, {}, 4};
  const State nothing{timeline, false, {one}, {}, {}, {}, 2};
  const State cloudNothing{timeline, true, {one}, {}, {}, {}, 2};
  // Differs from `nothing`, which has an item on show but neither selection nor focus. Select Day
  // is enabled there and disabled here, so it depends on there being items, not on a selection.
  const State empty{timeline, false, {}, {}, {}, {}, 2};
  struct Case {
    const char* name;
    // A reference, so the states have to be declared before the table and live as long as it does.
    const State& state;
    // The text as it reads in that state: the same command is "Hide" in the timeline and "Unhide"
    // in Hidden.
    QString label;
    bool enabled = true;
    QString call = {};  // empty: not run
  };
  const Case cases[] = {
      {"focus only: favourite", focusOnly, "Favorite", true, "favourite f:00"},
      {"focus only: add to album", focusOnly, "Add to Album…", true, "picker f:00"},
      {"focus only: deselect all", focusOnly, "Deselect All", false, {}},
      {"viewer: favourite", viewer, "Favorite", true, "favourite f:00"},
      {"viewer: hide", viewer, "Hide", true, "hide f:00"},
      {"viewer: select all", viewer, "Select All", false, {}},
      {"viewer: deselect all", viewer, "Deselect All", false, {}},
      {"viewer: select day", viewer, "Select Day", false, {}},
      {"viewer: zoom", viewer, "Larger Thumbnails", false, {}},
      {"viewer: sidebar", viewer, "Sidebar", false, {}},
      {"viewer: filter", viewer, "Filter…", false, {}},
      {"viewer: open", viewer, "Open", false, {}},
      {"viewer: info", viewer, "Info", true, {}},
      // The cloud trash: delete purges after its confirmation; the rest is off.
      {"cloud trash: delete", cloudTrash, "Move to Trash", true, "purge c:00"},
      {"cloud trash: favourite", cloudTrash, "Favorite", false, {}},
      {"cloud trash: add to album", cloudTrash, "Add to Album…", false, {}},
      {"cloud trash: copy", cloudTrash, "Copy", false, {}},
      {"cloud trash: download", cloudTrash, "Download", false, {}},
      {"cloud trash: hide", cloudTrash, "Hide", false, {}},
      {"cloud-only item: download", cloudItem, "Download", true, "download c:00"},
      {"cloud-only item: copy", cloudItem, "Copy", false, {}},
      {"cloud-only item: reveal", cloudItem, "Show in File Manager", false, {}},
      {"two selected: copy", twoSelected, "Copy", true, "copy f:00,f:00"},
      {"two selected: reveal", twoSelected, "Show in File Manager", false, {}},
      {"one selected: reveal", oneSelected, "Show in File Manager", true, "reveal f:00"},
      // Hidden: the entry reads Unhide; favourite is off; a new album starts empty.
      {"Hidden: unhide", hidden, "Unhide", true, "unhide f:00"},
      {"Hidden: favourite", hidden, "Favorite", false, {}},
      {"Hidden: new album", hidden, "New Album…", true, "new album"},
      {"timeline: new album", oneSelected, "New Album…", true, "new album f:00"},
      {"album: remove", album, "Remove from Album", true, "remove from 5 f:00"},
      {"album: cover", album, "Use as Cover", true, "cover 5 f:00"},
      {"album: cover of two", albumTwo, "Use as Cover", false, {}},
      {"timeline: remove from album", oneSelected, "Remove from Album", false, {}},
      {"zoom 4: in", zoom4, "Larger Thumbnails", false, {}},
      {"zoom 4: out", zoom4, "Smaller Thumbnails", true, {}},
      {"zoom 0: out", zoom0, "Smaller Thumbnails", false, {}},
      {"zoom 0: default", zoom0, "Default Size", true, {}},
      {"zoom 2: default", nothing, "Default Size", false, {}},
      // Without the cloud the cloud trash and the whole-library download are off.
      {"no cloud: cloud trash", nothing, "Cloud Trash", false, {}},
      {"no cloud: download originals", nothing, "Download Originals…", false, {}},
      {"cloud: cloud trash", cloudNothing, "Cloud Trash", true, {}},
      {"cloud: download originals", cloudNothing, "Download Originals…", true, {}},
      {"nothing: delete", nothing, "Move to Trash", false, {}},
      {"nothing: select day", nothing, "Select Day", true, {}},
      {"empty: select day", empty, "Select Day", false, {}},
      {"empty: select all", empty, "Select All", false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const State& s = k.state;
    // Set before the state is made, so that it starts with the cloud already on or off.
    r.cloud.on = s.cloud;
    LibraryWindowState& state = started();
    state.navigation().selectSection(s.section);
    // Section, items and zoom come before the selection, and the viewer opens last, so the
    // selection refers to items already on show. The commands are built after all of it, being a
    // snapshot.
    r.show(s.items);
    state.setZoomStep(s.zoom);
    state.selection().setSelection(s.selected, std::nullopt, s.focus);
    if (s.open) state.navigation().setOpenItem(*s.open);
    const WindowCommands commands = windowCommands(state, r.window.get(), true, true);
    const kit::AppMenuItem* item = findItem(commands.menus, k.label);
    // A label that is not found ends the whole test, not just this case, because the lines below
    // use the pointer.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(bool(item->action), k.enabled);
    // Cases without a call stop at the enable check. The second half keeps a failed check from
    // going on to call an empty action, which would throw.
    if (k.call.isEmpty() || !item->action) continue;
    // Start-up and the set-up above may have logged calls; cleared so that an old line cannot
    // satisfy the wait.
    r.calls.lines.clear();
    item->action();
    // Waits because the call can come later than the action. It looks for the expected line among
    // any others, and prints the whole log on failure.
    EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(k.call); }))
        << r.calls.lines.join(u'|').toStdString();
  }
}

TEST_F(WindowCommandsTest, OpenMovesTheFocusToTheItemAndOpensIt) {
  const MediaEntry one = entry(1), two = entry(2);
  r.show({one, two});
  LibraryWindowState& state = started();
  // Nothing is selected, so the command has just the focus to go by.
  state.selection().setSelection({}, std::nullopt, two.key());
  const WindowCommands commands = windowCommands(state, r.window.get(), true, true);
  // Calling an empty action would throw, so its presence is asserted first.
  ASSERT_TRUE(findItem(commands.menus, "Open")->action);
  findItem(commands.menus, "Open")->action();
  EXPECT_EQ(state.navigation().openItem(), two.key());
  // The focus was on this item beforehand; opening it must not move or clear it.
  EXPECT_EQ(state.selection().focus(), two.key());
}

// The settings open over nothing else: a confirmation on screen keeps Control+, and the menu
// entry from opening them; once it closes they open again.
TEST_F(WindowCommandsTest, SettingsWaitForAnOpenModalToClose) {
  r.window->resize(900, 600);
  // The host has to be in place before the dialog is shown; the same host is asked for its top
  // modal further down.
  kit::OverlayHost::install(r.window.get());
  r.window->show();
  LibraryWindowState& state = started();
  auto asking = kit::showConfirmDialog(r.window.get(), QStringLiteral("Delete"),
                                       QStringLiteral("Sure?"), QStringLiteral("Delete"));
  // Makes sure that the dialog is really up. Otherwise the check that no settings opened could
  // pass for another reason.
  ASSERT_EQ(kit::modalDialogCount().count(), 1);

  WindowCommands commands = windowCommands(state, r.window.get(), true, true);
  r.calls.lines.clear();
  // Both actions are present and can be called while the dialog is up; they hold back when they
  // run rather than being disabled.
  commands.actions.value(window_intents::settings)();
  findItem(commands.menus, "Settings…")->action();
  // Gives a queued opening the chance to reach the log before its absence is checked.
  QApplication::processEvents();
  // Searches the joined log for the bare word, so a settings call with any argument would be
  // found.
  EXPECT_FALSE(r.calls.lines.join(u'|').contains(QStringLiteral("settings")));

  kit::OverlayHost::of(r.window.get())->topModal()->finish();
  // The dialog may leave the count some time after finish(), and the settings stay held back until
  // it does.
  ASSERT_TRUE(spinUntil([] { return kit::modalDialogCount().count() == 0; }));
  commands = windowCommands(state, r.window.get(), true, true);
  commands.actions.value(window_intents::settings)();
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(QStringLiteral("settings 0")); }));
}

}  // namespace
