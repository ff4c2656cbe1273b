/*
 * Checks the menus in two stages: buildMenuBarModel turns a window and its callbacks into menus of
 * entries, and nativeMenuBar turns those into groups for the platform's own menu bar. For the
 * first stage describe() writes entries as lines of text, so a whole menu is compared at once and
 * a failure reads as a list. The second stage is checked on the native structures, since grouping
 * and dropped items are what matter there. The callbacks come from allActions(), whose list shows
 * which action ran.
 */
#include "app/shell/menu/menu_bar_model.h"
#include "app/core/enum_text.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/shell/menu/native_menu.h"
#include "tests/app/shell/menu/menu_test_support.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::shell;
using shell::testing::allActions;
using shell::testing::englishWindow;
using shell::testing::lines;

namespace {

// One line per entry: the label, the shortcut as the platform reads it, "[x]" or "[ ]" for a
// check mark, "(off)" without an action; "-" for a separator, "*name" for a provided item and
// "> title: a | b" for a submenu.
QStringList describe(const std::vector<kit::AppMenuEntry>& entries, kit::MgTargetPlatform platform);

// Tries the kinds in turn; an entry that is none of the three is taken for a separator, so a new
// kind would be shown as "-" until it gets a branch here.
QString describeEntry(const kit::AppMenuEntry& entry, kit::MgTargetPlatform platform) {
  if (const auto* item = std::get_if<kit::AppMenuItem>(&entry)) {
    QString line = item->label;
    if (item->shortcut) line += QStringLiteral(" ") + kit::shortcutLabel(*item->shortcut, platform);
    // Tests the optional first and its value second: no value means an entry without a check mark,
    // which differs from an unchecked one.
    if (item->checked) line += *item->checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
    if (!item->action) line += QStringLiteral(" (off)");
    return line;
  }
  if (const auto* menu = std::get_if<kit::AppMenu>(&entry)) {
    // Goes back through describe(), which is why that function is declared ahead. A submenu inside
    // a submenu would end up in the same line.
    return QStringLiteral("> ") + menu->label + QStringLiteral(": ") +
           describe(menu->entries, platform).join(QStringLiteral(" | "));
  }
  if (const auto* provided = std::get_if<kit::AppMenuProvidedItem>(&entry)) {
    return QStringLiteral("*") + core::enumName(provided->type);
  }
  return QStringLiteral("-");
}

QStringList describe(const std::vector<kit::AppMenuEntry>& entries,
                     kit::MgTargetPlatform platform) {
  QStringList lines;
  for (const kit::AppMenuEntry& entry : entries) lines << describeEntry(entry, platform);
  return lines;
}

std::vector<kit::AppMenu> linuxModel(const MenuCallbacks& callbacks, bool inspector = true,
                                     bool sidebar = true) {
  const auto window = englishWindow(false);
  return buildMenuBarModel(window.get(), callbacks, inspector, sidebar);
}

TEST(MenuBarModelTest, LinuxMenusEntriesAndKeys) {
  QStringList ran;
  const MenuCallbacks callbacks = MenuCallbacks::from(allActions(ran), /*inHidden=*/false);
  const auto model = linuxModel(callbacks, /*inspector=*/false, /*sidebar=*/true);
  const auto linux = kit::MgTargetPlatform::linuxDesktop;
  QStringList titles;
  for (const kit::AppMenu& menu : model) titles << menu.label;
  EXPECT_EQ(lines(titles), lines({"File", "Edit", "View", "Item", "Backup", "Help"}));

  // One row for each title above, in the same order. No line ends in "(off)", because the
  // callbacks from allActions() give each of these entries an action.
  const QStringList expected[] = {
      {"Add Folder… Ctrl+Shift+O", "New Album… Ctrl+N", "-", "Rescan Folders Ctrl+Shift+R", "-",
       "Download Originals…", "Show in File Manager Ctrl+Alt+R", "-", "Close Window Alt+F4", "-",
       "Settings… Ctrl+,", "Quit Ctrl+Q"},
      {"Undo Ctrl+Z", "-", "Copy Ctrl+C", "Select All Ctrl+A", "Deselect All Ctrl+Shift+A",
       "Select Day Ctrl+Alt+A"},
      {"Timeline Ctrl+1", "Calendar Ctrl+2", "Favorites Ctrl+3", "Videos Ctrl+4", "Hidden Ctrl+5",
       "Cloud Trash Ctrl+6", "-", "Filter… Ctrl+Shift+F",
       "> Day Order: Newest on Top [x] | Oldest on Top [ ]", "-",
       "Larger Thumbnails Ctrl+=", "Smaller Thumbnails Ctrl+−", "Default Size Ctrl+0", "-",
       "Sidebar Ctrl+\\ [x]", "Info Ctrl+I [ ]", "-", "Full Screen F11"},
      {"Open Enter", "-", "Favorite Ctrl+.", "Add to Album… Ctrl+Alt+N", "Hide Ctrl+L",
       "Download Ctrl+Shift+D", "-", "Remove from Album", "Use as Cover", "-", "Move to Trash Del"},
      {"Send Now", "Pause", "-", "Download Everything to This Computer…", "Cloud Trash", "-",
       "Backup Settings…"},
      {"Keyboard Shortcuts Ctrl+/", "Release Notes", "Reddit Community", "Report a Problem",
       "Tessaran Website", "-", "About Vellora"},
  };
  ASSERT_EQ(model.size(), std::size(expected));
  for (std::size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(lines(describe(model[i].entries, linux)), lines(expected[i]));
  }
}

TEST(MenuBarModelTest, AppleFormAddsTheAppAndWindowMenusAndMovesSettingsQuitAndAbout) {
  QStringList ran;
  const auto window = englishWindow(true);
  const auto model =
      buildMenuBarModel(window.get(), MenuCallbacks::from(allActions(ran), false), true, false);
  const auto mac = kit::MgTargetPlatform::macOS;
  QStringList titles;
  for (const kit::AppMenu& menu : model) titles << menu.label;
  EXPECT_EQ(lines(titles),
            lines({"Vellora", "File", "Edit", "View", "Item", "Backup", "Window", "Help"}));
  // Entries with a star are provided items, named by their kind and without a label or key in the
  // model. Settings, Quit and About stand here instead of in File and Help.
  EXPECT_EQ(lines(describe(model[0].entries, mac)),
            lines({"About Vellora", "-", "Settings… ⌘,", "-", "*services", "-", "*hide",
                   "*hideOthers", "*showAll", "-", "Quit Vellora ⌘Q"}));
  // File ends with Close Window; the Help menu without About.
  EXPECT_EQ(lines({describe(model[1].entries, mac).last()}), "Close Window ⇧⌘W");
  EXPECT_EQ(lines({describe(model[7].entries, mac).last()}), "Tessaran Website");
  EXPECT_EQ(lines({describe(model[3].entries, mac).last()}), "Full Screen ⌃⌘F");
  // Open and Move to Trash show no key on Apple platforms.
  EXPECT_EQ(lines({describe(model[4].entries, mac).first()}), "Open");
  EXPECT_EQ(lines({describe(model[4].entries, mac).last()}), "Move to Trash");
  EXPECT_EQ(lines(describe(model[6].entries, mac)),
            lines({"*minimize", "*zoom", "-", "*bringAllToFront"}));
}

TEST(MenuBarModelTest, LabelsAndEnablingFollowTheCallbacks) {
  QStringList ran;
  WindowActions actions = allActions(ran);
  actions.newestFirstCurrent = false;
  actions.backupPaused = true;
  // A null callback keeps the entry in its menu with its key and turns it off, so positions don't
  // shift with the state.
  actions.selectAll = nullptr;  // the viewer is open
  // Cloud Trash is the last section, as its key Ctrl+6 shows; with the list one shorter its entry
  // stays, without an action.
  actions.sections.pop_back();  // no cloud media
  // Paused picks the label "Resume" and the null callback turns it off: the two are independent,
  // giving "Resume (off)".
  actions.pauseOrResumeBackup = nullptr;
  const auto model = linuxModel(MenuCallbacks::from(std::move(actions), /*inHidden=*/true));
  const auto linux = kit::MgTargetPlatform::linuxDesktop;
  EXPECT_TRUE(describe(model[1].entries, linux).contains("Select All Ctrl+A (off)"))
      << lines(describe(model[1].entries, linux));
  EXPECT_TRUE(describe(model[2].entries, linux).contains("Cloud Trash Ctrl+6 (off)"))
      << lines(describe(model[2].entries, linux));
  EXPECT_TRUE(describe(model[2].entries, linux)
                  .contains("> Day Order: Newest on Top [ ] | Oldest on Top [x]"));
  EXPECT_TRUE(describe(model[3].entries, linux).contains("Unhide Ctrl+L"))
      << lines(describe(model[3].entries, linux));
  EXPECT_TRUE(describe(model[4].entries, linux).contains("Resume (off)"))
      << lines(describe(model[4].entries, linux));

  // An entry runs its own callback.
  const auto& zoomIn = std::get<kit::AppMenuItem>(model[2].entries[10]);
  zoomIn.action();
  EXPECT_EQ(lines(ran), "zoomIn");
}

TEST(NativeMenuTest, SeparatorsNeverLeaveAnEmptyGroupAndOneGroupIsFlattened) {
  const auto item = [](const char* label) {
    kit::AppMenuItem i;
    i.label = QString::fromLatin1(label);
    i.action = [] {};
    i.checked = true;
    return kit::AppMenuEntry(i);
  };
  const kit::AppMenuEntry sep = kit::AppMenuSeparator{};
  const kit::AppMenuEntry services =
      kit::AppMenuProvidedItem{kit::MgProvidedMenuItemType::services};
  const kit::AppMenuEntry quit = kit::AppMenuProvidedItem{kit::MgProvidedMenuItemType::quit};
  // Doubled has a separator at both ends and two in the middle, yet splits into just {a} and {b}.
  // Single has one group. Provided has three, of which one is dropped.
  const std::vector<kit::AppMenu> model = {
      {"Doubled", {sep, item("a"), sep, sep, item("b"), sep}},
      {"Single", {sep, item("a"), item("b"), sep, sep}},
      {"Provided", {item("a"), sep, services, sep, quit}},
      {"Empty", {sep, services, sep}},
  };
  const auto native = nativeMenuBar(model, qtProvidesMenuItem);
  ASSERT_EQ(native.size(), 4u);
  // Two groups of one item each.
  ASSERT_EQ(native[0].entries.size(), 2u);
  for (const NativeMenuEntry& group : native[0].entries) {
    ASSERT_TRUE(std::holds_alternative<NativeMenuGroup>(group));
    EXPECT_EQ(std::get<NativeMenuGroup>(group).members.size(), 1u);
  }
  // One group: its items directly.
  ASSERT_EQ(native[1].entries.size(), 2u);
  // With a single group there is nothing to separate, so the entries are items and not a
  // NativeMenuGroup; std::get would throw on a group.
  EXPECT_EQ(std::get<NativeMenuItem>(native[1].entries[0]).label, "a");
  // Services is not a kind Qt provides: dropped with its group; quit stays.
  ASSERT_EQ(native[2].entries.size(), 2u);
  const auto& last = std::get<NativeMenuGroup>(native[2].entries[1]);
  ASSERT_EQ(last.members.size(), 1u);
  EXPECT_EQ(std::get<NativeProvidedItem>(last.members[0]).type, kit::MgProvidedMenuItemType::quit);
  EXPECT_TRUE(native[3].entries.empty());
}

TEST(NativeMenuTest, TheAppleModelKeepsAppleKeysAndNoEmptyGroup) {
  QStringList ran;
  WindowActions actions = allActions(ran);
  // Takes the action from one entry, to show that label and key survive the conversion without it.
  actions.copy = nullptr;
  const auto window = englishWindow(true);
  const auto native = nativeMenuBar(
      buildMenuBarModel(window.get(), MenuCallbacks::from(actions, false), true, true),
      qtProvidesMenuItem);
  // The app menu: about | settings | (services dropped) | (hide, hide others, show all
  // dropped) | quit.
  ASSERT_EQ(native[0].entries.size(), 3u);
  // The Window menu holds only provided kinds Qt has no role for: nothing is left.
  EXPECT_TRUE(native[6].entries.empty());
  // Index 2 is Edit, since the app menu comes first on Apple. Its separator makes two groups: Undo
  // alone, then the one that begins with Copy.
  const auto& edit = native[2];
  ASSERT_EQ(edit.entries.size(), 2u);
  const auto& copy =
      std::get<NativeMenuItem>(std::get<NativeMenuGroup>(edit.entries[1]).members[0]);
  EXPECT_EQ(copy.label, "Copy");
  EXPECT_FALSE(copy.action);
  // The Command key is held as `meta`, so ⌘C is the C key with that flag set and the other fields
  // left at their defaults.
  EXPECT_EQ(copy.shortcut, (kit::KeyActivator{.key = Qt::Key_C, .meta = true}));
}

}  // namespace
