/*
 * Checks the desktop widgets of the kit at two levels. Colour rules are tested through static
 * functions such as fillFor(), which take a palette and a set of states and need no widget.
 * Geometry, clicks and menus are tested on live widgets: a test sizes and shows the widget, calls
 * settle() so that layout has run, and then reads positions or sends mouse events. Callbacks
 * report through counters and optionals on the test's own stack.
 */
#include "app/kit/mg/account_chip.h"
#include "app/kit/mg/collapsible_pane.h"
#include "app/kit/mg/desktop_scroll_behavior.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/panel.h"
#include "app/kit/mg/picker_row.h"
#include "app/kit/mg/sidebar_frame.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// One pass is not enough, since handling an event can post another, such as a layout request that
// leads to a repaint. processEvents() does not wait, so work on a timer that is not yet due stays
// undone.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The rows fix an order of precedence. Disabled removes hover and press but keeps the selection
// fill; after that pressed beats selected, and selected beats hovered. The icon is decided
// separately: selected with pressed and hovered gives the 0.10 press fill, yet the icon keeps the
// full text colour that selection gave it.
TEST(MgIconButtonTest, FillAndIconColourFollowTheStates) {
  const QfPalette& p = QfPalette::standardLight();
  const MgStates none;
  const struct {
    const char* what;
    MgStates states;
    std::optional<QfColor> fill;
    QfColor icon;
  } cases[] = {
      {"idle", none, std::nullopt, p.icon()},
      {"hovered", MgState::hovered, p.text().withAlpha(0.06), p.icon()},
      {"selected", MgState::selected, p.selectionFill(), p.text()},
      {"pressed beats selected", MgState::selected | MgState::pressed | MgState::hovered,
       p.text().withAlpha(0.10), p.text()},
      {"selected beats hovered", MgState::selected | MgState::hovered, p.selectionFill(), p.text()},
      {"disabled draws secondary text", MgState::disabled, std::nullopt, p.secondaryText()},
      {"disabled wins over selected", MgState::disabled | MgState::selected, p.selectionFill(),
       p.secondaryText()},
      {"disabled shows no hover or press", MgState::disabled | MgState::hovered | MgState::pressed,
       std::nullopt, p.secondaryText()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MgIconButton::fillFor(p, c.states), c.fill) << c.what;
    EXPECT_EQ(MgIconButton::iconColorFor(p, c.states), c.icon) << c.what;
  }
}

TEST(MgIconButtonTest, DisabledButtonIsInertAndSelectedPressedShowsPressedFill) {
  QWidget window;
  // The null callback is what disables the button; no setter is called. The one string serves as
  // both the accessible label and the tooltip.
  MgIconButton disabled(QfIcons::close, QStringLiteral("Close"), nullptr, &window);
  EXPECT_EQ(disabled.sizeHint(), QSize(28, 28));
  window.resize(100, 40);
  window.show();
  settle();
  QTest::mouseClick(&disabled, Qt::LeftButton);  // nothing to run, nothing to break
  EXPECT_TRUE(disabled.states() & MgState::disabled);
  EXPECT_EQ(disabled.semanticsLabel(), QStringLiteral("Close"));
  ASSERT_NE(disabled.kitTooltip(), nullptr);
  EXPECT_EQ(disabled.kitTooltip()->label(), QStringLiteral("Close"));

  int presses = 0;
  auto* selected = new MgIconButton(
      QfIcons::grid, QStringLiteral("Grid"), [&] { ++presses; }, &window);
  // Selection is set by the owner and is independent of the callback, which counts presses only.
  selected->setSelected(true);
  selected->move(40, 0);
  // Needed because the window is already visible: Qt does not show a child that is added to a
  // shown parent.
  selected->show();
  settle();
  EXPECT_EQ(selected->paintedFill(), QfPalette::of(selected).selectionFill());
  selected->setPreviewStates(MgState::pressed);
  // The painted fill may take a while to reach its target, so this polls with the event loop
  // running instead of comparing once.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return selected->paintedFill() == QfPalette::of(selected).text().withAlpha(0.10); }));
  QTest::mouseClick(selected, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST(MgPickerRowTest, HeightAndLeadingFollowTheSubtitle) {
  auto* plainIcon = new QWidget;
  plainIcon->setFixedSize(16, 16);
  MgPickerRow plain(plainIcon, QStringLiteral("Album"), std::nullopt, [] {});
  EXPECT_EQ(plain.sizeHint().height(), 32);
  plain.resize(240, plain.sizeHint().height());
  plain.show();
  settle();
  // QRect::center() rounds down for even sizes. A 16 px icon at y 8 covers pixels 8 to 23, so
  // center() gives 15 and the added 1 makes it the middle of the row, 16.
  EXPECT_EQ(plainIcon->geometry().center().y() + 1, 16);  // centred in the 32 px row

  auto* icon = new QWidget;
  icon->setFixedSize(16, 16);
  MgPickerRow row(icon, QStringLiteral("Holidays"), QStringLiteral("120 items"), [] {});
  EXPECT_EQ(row.sizeHint().height(), 44);
  row.resize(240, 44);
  row.show();
  settle();
  // Above the row's middle: on the title's line, not centred in the row.
  EXPECT_LT(row.leadingCentre().y(), 22);
  // Adds back the half pixel that center() drops for an even height, and leaves 1 px for rounding.
  EXPECT_NEAR(icon->geometry().center().y() + 0.5, row.leadingCentre().y(), 1);
  EXPECT_EQ(icon->x(), 8);
}

// The row and the chip are given the same two state sets, so their rules cannot drift apart
// unnoticed. Disabling hides hover and press but not selection, because a disabled row can still
// be the current one.
TEST(MgPickerRowTest, DisabledRowsAndChipsShowNoHoverAndSecondaryText) {
  const QfPalette& p = QfPalette::standardLight();
  const MgStates hovered = MgState::hovered;
  const MgStates disabledHovered = MgState::disabled | MgState::hovered;
  EXPECT_EQ(MgPickerRow::fillFor(p, hovered), p.text().withAlpha(0.06));
  EXPECT_EQ(MgPickerRow::fillFor(p, disabledHovered | MgState::pressed), std::nullopt);
  EXPECT_EQ(MgPickerRow::fillFor(p, disabledHovered | MgState::selected), p.selectionFill());
  EXPECT_EQ(MgPickerRow::titleColorFor(p, hovered), p.text());
  EXPECT_EQ(MgPickerRow::titleColorFor(p, disabledHovered), p.secondaryText());

  EXPECT_EQ(MgAccountChip::fillFor(p, hovered), p.text().withAlpha(0.06));
  EXPECT_EQ(MgAccountChip::fillFor(p, disabledHovered), std::nullopt);
  EXPECT_EQ(MgAccountChip::nameColorFor(p, hovered), p.text());
  EXPECT_EQ(MgAccountChip::nameColorFor(p, disabledHovered), p.secondaryText());
  EXPECT_EQ(MgAccountChip::fallbackIconColorFor(p, hovered), p.icon());
  EXPECT_EQ(MgAccountChip::fallbackIconColorFor(p, disabledHovered), p.secondaryText());
}

TEST(MgPanelTest, HeaderHoldsTitleAndCloseButton) {
  int closes = 0;
  auto* body = new QWidget;
  MgPanel panel(
      QStringLiteral("Info"), [&] { ++closes; }, body);
  panel.resize(300, 400);
  panel.show();
  settle();
  EXPECT_EQ(body->y(), MgPanel::kHeaderHeight);
  EXPECT_EQ(body->height(), 400 - MgPanel::kHeaderHeight);
  EXPECT_EQ(panel.heading()->accessibleName(), QStringLiteral("Info"));
  EXPECT_EQ(panel.closeButton()->semanticsLabel(), QStringLiteral("Close"));
  // The button is 28 px wide, so its local x 27 is its last pixel column. With an 8 px margin in a
  // 300 px panel that column is 291.
  EXPECT_EQ(panel.closeButton()->mapTo(&panel, QPoint(27, 0)).x(), 300 - 8 - 1);
  QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
}

TEST(MgAccountChipTest, LabelAndMenuAnchor) {
  // Stays empty until the callback runs, which keeps "not opened" apart from "opened at (0, 0)".
  std::optional<QPoint> opened;
  MgAccountChip chip(QStringLiteral("Ana"), QStringLiteral("Backup on"),
                     [&](QPoint at) { opened = at; });
  EXPECT_EQ(chip.semanticsLabel(), QStringLiteral("Ana, Backup on"));
  MgAccountChip bare(QStringLiteral("Ana"), std::nullopt, nullptr);
  EXPECT_EQ(bare.semanticsLabel(), QStringLiteral("Ana"));
  EXPECT_EQ(chip.sizeHint().height(), 28 + 12);

  // Not laid out: (0, 0).
  chip.accessibilityPress();
  EXPECT_EQ(opened, QPoint(0, 0));
  chip.resize(200, 40);
  chip.show();
  settle();
  QTest::mouseClick(&chip, Qt::LeftButton);
  // The click lands in the middle of the chip, but the reported point is its bottom left corner in
  // global coordinates, so the menu hangs below the chip wherever it was clicked.
  EXPECT_EQ(opened, chip.mapToGlobal(QPoint(0, 40)));

  // A secondary click opens the entries in the kit context menu at the click.
  QfMotion::setPlatformReduceMotion(true);
  AppMenuItem signOut;
  signOut.label = QStringLiteral("Sign Out");
  signOut.action = [] {};
  QWidget window;
  window.resize(400, 300);
  MgAccountChip inWindow(
      QStringLiteral("Ana"), std::nullopt, [](QPoint) {}, &window);
  inWindow.setGeometry(10, 10, 200, 40);
  window.show();
  settle();
  inWindow.setMenuEntries({signOut});
  QTest::mouseClick(&inWindow, Qt::RightButton, {}, QPoint(30, 10));
  settle();
  // The host can hold layers of other kinds, so the cast keeps the menu panels alone. The size
  // must be asserted before front() is used, which is undefined on an empty vector.
  std::vector<MgMenuPanel*> panels;
  for (OverlayLayer* layer : OverlayHost::of(&window)->layers()) {
    if (auto* panel = qobject_cast<MgMenuPanel*>(layer)) panels.push_back(panel);
  }
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(dynamic_cast<MgMenuItemRow*>(panels.front()->rows().front())->label(),
            QStringLiteral("Sign Out"));
  // The chip sits at (10, 10), so the click at its local (30, 10) puts the menu's corner at (40,
  // 20) in the window.
  EXPECT_EQ(panels.front()->mapToGlobal(QPoint(0, 0)), inWindow.mapToGlobal(QPoint(30, 10)));
  panels.front()->finish();
  settle();
  // The setting lives outside this test, so it is put back for the tests that run after it.
  QfMotion::setPlatformReduceMotion(false);
}

TEST(MgSidebarFrameTest, TitleBarStripRunsTheWindowsDoubleClickAction) {
  int doubleClicks = 0;
  MgSidebarFrame frame(
      {new QWidget}, new QWidget, true, [&] { ++doubleClicks; }, QStringLiteral("Sidebar"));
  frame.resize(240, 600);
  frame.show();
  settle();
  ASSERT_NE(frame.titleBarStrip(), nullptr);
  EXPECT_EQ(frame.titleBarStrip()->height(), 28);
  QTest::mouseDClick(frame.titleBarStrip(), Qt::LeftButton);
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_NE(frame.scrollbar(), nullptr);
  // The native bar is switched off because the frame supplies its own; otherwise two would show.
  EXPECT_EQ(frame.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  MgSidebarFrame noStrip({}, nullptr, false, nullptr, QStringLiteral("Sidebar"));
  EXPECT_EQ(noStrip.titleBarStrip(), nullptr);
}

// Both conditions must hold: a vertical axis and a desktop platform. The platform is an argument,
// so the result does not depend on the machine that runs the test.
TEST(DesktopScrollBehaviorTest, VerticalDesktopViewsGetTheKitScrollbar) {
  const struct {
    Qt::Orientation axis;
    MgTargetPlatform platform;
    bool kit;
  } cases[] = {
      {Qt::Vertical, MgTargetPlatform::linuxDesktop, true},
      {Qt::Vertical, MgTargetPlatform::macOS, true},
      {Qt::Vertical, MgTargetPlatform::windows, true},
      {Qt::Vertical, MgTargetPlatform::iOS, false},
      {Qt::Horizontal, MgTargetPlatform::macOS, false},
      {Qt::Horizontal, MgTargetPlatform::linuxDesktop, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DesktopScrollBehavior::usesKitScrollbar(c.axis, c.platform), c.kit)
        << static_cast<int>(c.platform) << " " << c.axis;
  }
}

TEST(MgCollapsiblePaneTest, ContentKeepsItsWidthAndTakesNoFocusWhileHidden) {
  QWidget window;
  auto* content = new QLineEdit;
  auto* pane = new MgCollapsiblePane(content, Qt::AlignRight, &window);
  pane->setContentWidth(200);
  // The pane is narrower than its content, as in the middle of a slide. Aligned right, the content
  // starts at 50 - 200 = -150 and keeps its 200 px, so it is not laid out again at each step.
  pane->setCurrentWidth(50);
  pane->setGeometry(0, 0, 50, 100);
  window.resize(300, 100);
  window.show();
  settle();
  // Slid in from the left: only the content's right edge shows.
  EXPECT_EQ(content->geometry(), QRect(-150, 0, 200, 100));
  pane->setPaneVisible(false);
  content->setFocus();
  EXPECT_FALSE(content->hasFocus());
  pane->setPaneVisible(true);
  // Showing the pane must undo what hiding did, or the field would stay unusable.
  EXPECT_TRUE(content->isEnabled());
}

}  // namespace
