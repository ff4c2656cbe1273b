/*
 * Checks that window keys, the shortcut sheet and the in-window menu bar agree on which commands
 * exist and when they run. Key tests build a window from a WindowActions record, send it presses
 * and read the log its callbacks fill. The sheet is flattened to text and compared whole, and the
 * menu bar is driven by mouse clicks, with open panels looked up through the window's overlay
 * host. In each test the record is changed first and the window or model built from it afterwards,
 * since what is enabled is worked out from the callbacks present at that moment.
 */
#include "app/shell/menu/window_bindings.h"
#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/platform_shortcuts.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/kit/mg/shortcut_text.h"
#include "app/kit/qf/motion.h"
#include "app/shell/menu/app_menu_bar_view.h"
#include "app/shell/menu/menu_bar_model.h"
#include "app/shell/menu/shortcut_help.h"
#include "tests/app/shell/menu/menu_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::shell;
using shell::testing::allActions;
using shell::testing::englishWindow;
using shell::testing::lines;

namespace {

// A window whose content is bound by the window's maps, with a line edit inside.
struct BoundWindow {
  std::unique_ptr<QWidget> window;
  // Created without a parent; the layouts set up in the constructor place the widgets under
  // `window`, the one member held by a smart pointer. The raw pointers are good for as long as it
  // lives.
  QLineEdit* field = new QLineEdit;
  QWidget* content = new QWidget;
  kit::MgPlatformShortcuts* scope;

  BoundWindow(bool apple, const WindowActions& actions) : window(englishWindow(apple)) {
    auto* column = new QVBoxLayout(content);
    column->addWidget(field);
    // Two maps meet here: the first leads from a key to an intent, the second from an intent to a
    // callback. A key runs something just when both have an entry.
    scope = new kit::MgPlatformShortcuts(windowShortcutMap(apple),
                                         windowActionMap(KeyboardActions::from(actions)), content,
                                         window.get());
    auto* fill = new QVBoxLayout(window.get());
    fill->addWidget(scope);
    window->resize(400, 200);
    window->show();
    // Lets the show and layout events be handled before the first press is sent.
    QApplication::processEvents();
  }

  // A press delivered to the content (unfocused) or to the line edit; whether it was taken.
  bool press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Sent straight to the widget, so the desktop never sees it. Qt passes a key press that a
    // widget ignores on to its parent, which is how a press on the content can climb to the
    // shortcuts around it; the accepted flag afterwards tells whether anyone took it.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  }
};

TEST(WindowBindingsTest, EachKeyRunsItsCommandOrFallsThrough) {
  struct Case {
    const char* name;
    bool apple;
    // Applied to the full record before the window is built; empty when the case needs all
    // commands present.
    std::function<void(WindowActions&)> change;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QStringList ran;
    // Taken without running anything: a section key whose section is absent.
    bool takenAnyway = false;
  };
  const auto meta = Qt::MetaModifier;  // Command under the Apple preview
  const Case cases[] = {
      {"select all", false, {}, Qt::Key_A, Qt::ControlModifier, {"selectAll"}},
      {"viewer open: Ctrl+A inert",
       false,
       [](WindowActions& a) { a.selectAll = nullptr; },
       Qt::Key_A,
       Qt::ControlModifier,
       {}},
      {"section 6", false, {}, Qt::Key_6, Qt::ControlModifier, {"section6"}},
      {"no cloud: Ctrl+6 inert",
       false,
       [](WindowActions& a) { a.sections.pop_back(); },
       Qt::Key_6,
       Qt::ControlModifier,
       {},
       true},
      {"no section at all: Ctrl+1 falls through",
       false,
       [](WindowActions& a) { a.sections.clear(); },
       Qt::Key_1,
       Qt::ControlModifier,
       {}},
      {"no cloud: Ctrl+5 still Hidden",
       false,
       [](WindowActions& a) { a.sections.pop_back(); },
       Qt::Key_5,
       Qt::ControlModifier,
       {"section5"}},
      {"Alt+F4 left to the desktop", false, {}, Qt::Key_F4, Qt::AltModifier, {}},
      {"Command+Shift+W on Apple", true, {}, Qt::Key_W, meta | Qt::ShiftModifier, {"closeWindow"}},
      {"F11", false, {}, Qt::Key_F11, Qt::NoModifier, {"toggleFullScreen"}},
      {"Delete is not a window key", false, {}, Qt::Key_Delete, Qt::NoModifier, {}},
      {"Enter is not a window key", false, {}, Qt::Key_Return, Qt::NoModifier, {}},
      {"zoom in", false, {}, Qt::Key_Equal, Qt::ControlModifier, {"zoomIn"}},
      {"select day", false, {}, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, {"selectDay"}},
      {"shortcuts", false, {}, Qt::Key_Slash, Qt::ControlModifier, {"keyboardShortcuts"}},
      {"settings", false, {}, Qt::Key_Comma, Qt::ControlModifier, {"openSettings"}},
      {"quit on Apple", true, {}, Qt::Key_Q, meta, {"quit"}},
  };
  for (const Case& c : cases) {
    QStringList ran;
    WindowActions actions = allActions(ran);
    // Must come before BoundWindow, whose constructor turns the record into the action map.
    if (c.change) c.change(actions);
    BoundWindow bound(c.apple, actions);
    const bool taken = bound.press(bound.content, c.key, c.modifiers);
    // Comparing the whole list also catches a command that runs twice or runs beside another one.
    EXPECT_EQ(lines(ran), lines(c.ran)) << c.name;
    // A press that runs a command must be taken, and one that runs nothing must fall through
    // unless the case says otherwise. With the last of six sections gone, Ctrl+6 runs nothing but
    // is still taken; with no sections at all, Ctrl+1 is not taken.
    EXPECT_EQ(taken, !c.ran.isEmpty() || c.takenAnyway) << c.name;
  }
}

TEST(WindowBindingsTest, CloseWindowIsBoundOnApplePlatformsOnly) {
  // Collects one intent per shortcut, so an intent bound to several keys is counted once for each
  // of them.
  const auto intents = [](bool apple) {
    QStringList list;
    for (const auto& [shortcut, intent] : *windowShortcutMap(apple)) list << intent;
    return list;
  };
  EXPECT_FALSE(intents(false).contains(window_intents::closeWindow));
  EXPECT_TRUE(intents(true).contains(window_intents::closeWindow));
  // 25 intents, the sections' one being six keys.
  EXPECT_EQ(intents(true).size(), 30);
  // The 24 single-key intents and the 6 section keys make 30 on Apple; closeWindow is the one that
  // drops out here.
  EXPECT_EQ(intents(false).size(), 29);
}

TEST(WindowBindingsTest, AFocusedLineEditKeepsItsOwnKeys) {
  QStringList ran;
  // All commands are present, selectAll and copy among them, so an empty log below means that the
  // field kept the key, not that the window had nothing to run.
  BoundWindow bound(false, allActions(ran));
  bound.field->setText(QStringLiteral("holiday"));
  bound.field->setFocus();
  QTest::keyClick(bound.field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(bound.field->selectedText(), "holiday");
  // Pressed while "holiday" is still selected, so the field has something to copy.
  QTest::keyClick(bound.field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(lines(ran), "");
  // A window key the field does not use still reaches the window.
  QTest::keyClick(bound.field, Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(lines(ran), "toggleInspectorOrInfo");
}

// Flattens each group to one line, such as "Help: Keyboard Shortcuts Ctrl+/". Titles and labels
// come from the groups, while the key text is made for the platform passed in, so one set of
// groups can be read in Linux or macOS form.
QStringList sheetLines(const std::vector<kit::MgShortcutGroup>& groups,
                       kit::MgTargetPlatform platform) {
  QStringList lines;
  for (const kit::MgShortcutGroup& group : groups) {
    QStringList entries;
    for (const kit::MgShortcutEntry& entry : group.entries) {
      entries << entry.label + QStringLiteral(" ") + kit::shortcutLabel(entry.shortcut, platform);
    }
    lines << group.title + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
  }
  return lines;
}

TEST(ShortcutHelpTest, LinuxSheetReadsControlFormsAndDelete) {
  const auto window = englishWindow(false);
  const auto linux = kit::MgTargetPlatform::linuxDesktop;
  // Compared as one text, which fixes the order of groups and rows as well as the key names. The
  // sign in "Ctrl+−" is the typographic minus, not a hyphen.
  EXPECT_EQ(
      lines(sheetLines(shortcutHelpGroups(window.get(), /*cloudBound=*/true), linux)),
      lines({"File: Add Folder… Ctrl+Shift+O, New Album… Ctrl+N, Rescan Folders Ctrl+Shift+R, "
             "Show in File Manager Ctrl+Alt+R, Close Window Alt+F4, Settings… Ctrl+,, "
             "Quit Vellora Ctrl+Q",
             "Edit: Undo Ctrl+Z, Copy Ctrl+C, Select All Ctrl+A, Deselect All Ctrl+Shift+A, "
             "Select Day Ctrl+Alt+A",
             "View: Timeline Ctrl+1, Calendar Ctrl+2, Favorites Ctrl+3, Videos Ctrl+4, Hidden "
             "Ctrl+5, "
             "Cloud Trash Ctrl+6, Filter… Ctrl+Shift+F, Larger Thumbnails Ctrl+=, "
             "Smaller Thumbnails Ctrl+−, Default Size Ctrl+0, Sidebar Ctrl+\\, Info Ctrl+I, "
             "Full Screen F11",
             "Item: Open Enter, Favorite Ctrl+., Add to Album… Ctrl+Alt+N, Hide Ctrl+L, "
             "Download Ctrl+Shift+D, Move to Trash Del",
             "Help: Keyboard Shortcuts Ctrl+/"}));
  // Without a bound uploader: no cloud trash and no download rows.
  const QStringList unbound = sheetLines(shortcutHelpGroups(window.get(), false), linux);
  EXPECT_FALSE(unbound.join('\n').contains("Cloud Trash"));
  EXPECT_FALSE(unbound.join('\n').contains("Download"));
  // Index 3 below is the Item group, after File, Edit and View. The window is still the non-Apple
  // one; the platform argument turns Del into ⌫.
  const auto mac = kit::MgTargetPlatform::macOS;
  EXPECT_TRUE(
      sheetLines(shortcutHelpGroups(window.get(), false), mac)[3].endsWith("Move to Trash ⌫"));
}

// Looks through the host's current layers and keeps those that are menu panels; a window without a
// host gives an empty list. A panel that is closing may still be among them, so after a close the
// caller also has to ask isFinished().
std::vector<kit::MgMenuPanel*> openPanels(QWidget& root) {
  std::vector<kit::MgMenuPanel*> panels;
  if (kit::OverlayHost* host = kit::OverlayHost::of(&root)) {
    for (kit::OverlayLayer* layer : host->layers()) {
      if (auto* panel = qobject_cast<kit::MgMenuPanel*>(layer)) panels.push_back(panel);
    }
  }
  return panels;
}

TEST(AppMenuBarViewTest, TheInWindowBarOpensEachMenuWithChecksAndDisabledEntries) {
  // A process-wide switch, put back on the last line so that later tests get the usual motion.
  kit::QfMotion::setPlatformReduceMotion(true);
  QStringList ran;
  WindowActions actions = allActions(ran);
  // Cleared before the model is built, which is what disables Undo in the Edit menu.
  actions.undo = nullptr;
  const auto window = englishWindow(false);
  kit::OverlayHost::install(window.get());
  auto* content = new QWidget;
  auto* view = new AppMenuBarView(
      buildMenuBarModel(window.get(), MenuCallbacks::from(actions, false), false, true), content);
  auto* fill = new QVBoxLayout(window.get());
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(view);
  window->resize(800, 500);
  window->show();
  QApplication::processEvents();

  ASSERT_FALSE(view->isNative());
  // Asserted, because the indexes 1 and 2 used below need these buttons to exist.
  ASSERT_EQ(view->buttons().size(), 6u);
  EXPECT_EQ(view->bar()->height(), AppMenuBarView::kBarHeight);
  EXPECT_EQ(content->y(), AppMenuBarView::kBarHeight);
  // The divider: the bar's last pixel row in the palette's divider colour.
  const QImage bar = view->bar()->grab().toImage();
  // Two pixels in from the right edge, the bottom row is compared with the middle row of the same
  // column. The check is that they differ, not which colour either has.
  EXPECT_NE(bar.pixelColor(bar.width() - 2, bar.height() - 1),
            bar.pixelColor(bar.width() - 2, bar.height() / 2));

  AppMenuBarButton* viewMenu = view->buttons()[2];
  EXPECT_EQ(viewMenu->title(), "View");
  QTest::mouseClick(viewMenu, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(openPanels(*window).size(), 1u);
  EXPECT_TRUE(viewMenu->isSelected());
  int checks = 0;
  for (kit::MgMenuRow* row : openPanels(*window).front()->rows()) {
    auto* item = qobject_cast<kit::MgMenuItemRow*>(row);
    // Rows that are not items fail the cast and have no label or check to look at.
    if (!item) continue;
    if (item->label() == "Sidebar") {
      EXPECT_EQ(item->leading(), kit::MgMenuItemRow::Leading::check);
      ASSERT_NE(item->shortcutText(), nullptr);
      EXPECT_EQ(item->shortcutText()->text(), "Ctrl+\\");
    }
    if (item->label() == "Info") {
      EXPECT_EQ(item->leading(), kit::MgMenuItemRow::Leading::blank);
    }
    if (item->leading() == kit::MgMenuItemRow::Leading::check) ++checks;
  }
  // Sidebar carries the single check; one more checked entry anywhere in the menu would make this
  // 2.
  EXPECT_EQ(checks, 1);

  // A new model of the same menus keeps the open menu; a font change closes it and counts.
  view->setModel(buildMenuBarModel(window.get(), MenuCallbacks::from(actions, false), true, true));
  // The same pointer as before: the button was given the new model, not replaced, which is why its
  // open panel can stay.
  EXPECT_EQ(view->buttons()[2], viewMenu);
  EXPECT_EQ(openPanels(*window).size(), 1u);
  // A new application font is announced to the application object, as Qt does.
  QEvent fontChange(QEvent::ApplicationFontChange);
  QApplication::sendEvent(qApp, &fontChange);
  QApplication::processEvents();
  // One and not two, so the setModel() call above did not count as a font change.
  EXPECT_EQ(view->fontGeneration(), 1);
  // Either outcome means closed: the panel has left the host, or it is still listed but finished.
  // The emptiness test comes first because front() needs an element.
  EXPECT_TRUE(openPanels(*window).empty() || openPanels(*window).front()->isFinished());

  // The Edit menu shows Undo disabled; choosing Copy runs it.
  AppMenuBarButton* edit = view->buttons()[1];
  QTest::mouseClick(edit, Qt::LeftButton);
  QApplication::processEvents();
  kit::MgMenuPanel* panel = nullptr;
  // Skips the View panel, which may still be listed after it has finished.
  for (kit::MgMenuPanel* open : openPanels(*window)) {
    if (!open->isFinished()) panel = open;
  }
  ASSERT_NE(panel, nullptr);
  for (kit::MgMenuRow* row : panel->rows()) {
    auto* item = qobject_cast<kit::MgMenuItemRow*>(row);
    if (item && item->label() == "Undo") {
      EXPECT_FALSE(item->isActivatable());
    }
    if (item && item->label() == "Copy") {
      QTest::mouseClick(item, Qt::LeftButton);
      // Leaves the loop at once, since choosing an entry can close the panel whose rows are being
      // walked.
      break;
    }
  }
  QApplication::processEvents();
  // Just the one name: opening two menus and changing the model ran no command.
  EXPECT_EQ(lines(ran), "copy");
  kit::QfMotion::setPlatformReduceMotion(false);
}

}  // namespace
