// The menus, keys and sidebar of the library window over its real state: every path runs the
// same window callbacks under the same enable rules.

#include "app/shell/menu/window_commands.h"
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
using vellora::testing::spinUntil;

namespace {

const kit::AppMenuItem* findItem(const std::vector<kit::AppMenu>& menus, const QString& label) {
  for (const kit::AppMenu& menu : menus) {
    for (const kit::AppMenuEntry& entry : menu.entries) {
      const auto* item = std::get_if<kit::AppMenuItem>(&entry);
      if (item && item->label == label) return item;
    }
  }
  return nullptr;
}

class WindowCommandsTest : public ::testing::Test {
 protected:
  LibraryWindowState& started() {
    LibraryWindowState& state = r.makeState();
    state.start();
    EXPECT_TRUE(spinUntil([&] { return state.preferencesLoaded(); }));
    return state;
  }

  WindowStateRig r;
};

TEST_F(WindowCommandsTest, MenuAndKeysFollowOneEnableRule) {
  const MediaEntry one = entry(1), two = entry(2);
  r.show({one, two});
  LibraryWindowState& state = started();
  state.setZoomStep(4);

  WindowCommands commands = windowCommands(state, r.window.get(), false, true);
  // Zoom in is off at the last step, in the menu and for the key alike.
  ASSERT_NE(findItem(commands.menus, "Larger Thumbnails"), nullptr);
  EXPECT_FALSE(findItem(commands.menus, "Larger Thumbnails")->action);
  EXPECT_FALSE(commands.actions.contains(window_intents::zoomIn));
  ASSERT_TRUE(commands.actions.contains(window_intents::zoomOut));
  // Without cloud media the cloud trash is off in the menu and its key does nothing.
  EXPECT_FALSE(findItem(commands.menus, "Cloud Trash")->action);
  ASSERT_TRUE(commands.actions.contains(window_intents::section(5)));

  commands.actions.value(window_intents::zoomOut)();
  EXPECT_EQ(state.zoomStep(), 3);
  findItem(commands.menus, "Select All")->action();
  EXPECT_EQ(state.selection().selected(), (QSet<QString>{one.key(), two.key()}));
  commands.actions.value(window_intents::section(5))();
  EXPECT_EQ(state.navigation().currentSection(), LibrarySection());

  // The viewer open: Select All goes from both.
  state.navigation().setOpenItem(one.key());
  commands = windowCommands(state, r.window.get(), false, true);
  EXPECT_FALSE(findItem(commands.menus, "Select All")->action);
  EXPECT_FALSE(commands.actions.contains(window_intents::selectAll));
  // The same bindings object for every build.
  EXPECT_EQ(commands.bindings, windowShortcutMap(false));
}

TEST_F(WindowCommandsTest, TheSidebarRunsTheWindowsActions) {
  const MediaEntry one = entry(1), two = entry(2);
  r.show({one, two});
  LibraryWindowState& state = started();
  QStringList toggled;
  views::LibrarySidebarInputs inputs =
      views::windowSidebarInputs(state, {}, [&](const QString& key, bool open) {
        toggled << key + (open ? QStringLiteral(" open") : QStringLiteral(" closed"));
      });
  EXPECT_EQ(inputs.editing, &state.albumBeingRenamed());

  inputs.selectSection(LibrarySection::album(4));
  EXPECT_EQ(state.navigation().currentSection(), LibrarySection::album(4));
  views::AlbumSummary album;
  album.id = 4;
  album.name = QStringLiteral("Pets");
  r.calls.lines.clear();
  inputs.renameAlbum(album, QStringLiteral("Cats"));
  inputs.addDroppedItems(album, {one.key(), QStringLiteral("f:gone")});
  inputs.createAlbumFromDroppedItems({two.key()});
  inputs.folderToggled(QStringLiteral("r1"), true);
  spinUntil([&] { return r.calls.lines.size() >= 3; });
  EXPECT_EQ(r.calls.lines.join(QLatin1Char('|')).toStdString(),
            "rename 4 Cats|add to 4 f:00|new album f:00");
  EXPECT_EQ(toggled, QStringList{"r1 open"});

  // The album menu: rename starts the sidebar's inline editing.
  const auto menu = views::albumMenuEntries(
      r.window.get(), [&] { startRenamingAlbum(state, 4, false, {}); }, [] {});
  ASSERT_EQ(menu.size(), 3u);
  const auto& rename = std::get<kit::AppMenuItem>(menu[0]);
  EXPECT_EQ(rename.label, "Rename");
  EXPECT_EQ(std::get<kit::AppMenuItem>(menu[2]).label, "Delete Album…");
  rename.action();
  EXPECT_EQ(state.albumBeingRenamed().value(), std::optional<qint64>(4));
}

}  // namespace
