/*
 * Checks the sidebar's sections and rows in small windows of their own: folding a section, opening
 * a row's context menu, and the badge and fill of a row. Clicks and keys are simulated, the event
 * loop is turned, and then geometry, visibility, accessibility data or the layers of the overlay
 * host are read. Menus appear as layers on the host installed for the root widget, so the menu
 * test needs that host before it sends input.
 */
#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/sidebar_header.h"
#include "app/kit/mg/sidebar_item.h"
#include "app/kit/mg/sidebar_section.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/motion.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Several turns, because layout and show events can post further events. Objects waiting for
// deleteLater() are not forced out here.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Counts just the menu panels among the host's layers; other layers add nothing, and a widget
// without a host gives 0.
int openMenus(QWidget& root) {
  int count = 0;
  if (OverlayHost* host = OverlayHost::of(&root)) {
    for (OverlayLayer* layer : host->layers()) count += qobject_cast<MgMenuPanel*>(layer) ? 1 : 0;
  }
  return count;
}

AppMenuItem menuItem(const char* label) {
  AppMenuItem item;
  item.label = QString::fromUtf8(label);
  item.action = [] {};
  return item;
}

// The setting is static and so outlives the test that changes it; the destructor resets it even
// when an ASSERT leaves early. It goes back to false and not to the earlier value, so two of these
// must not be nested.
struct ReducedMotion {
  ReducedMotion() { QfMotion::setPlatformReduceMotion(true); }
  ~ReducedMotion() { QfMotion::setPlatformReduceMotion(false); }
};

TEST(MgSidebarSectionTest, OnlyACollapsibleSectionHidesItsRowsAndShowsThemAgainInOrder) {
  for (const bool collapsible : {false, true}) {
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    QList<QWidget*> rows;
    for (const char* label : {"Photos", "Videos", "Screenshots"}) {
      rows.append(new MgSidebarItem({.label = QString::fromUtf8(label), .onTap = [] {}}));
    }
    auto* section = new MgSidebarSection(QStringLiteral("Library"), rows, collapsible);
    column->addWidget(section);
    root.resize(240, 200);
    root.show();
    settle();
    MgSidebarHeader* header = section->header();
    EXPECT_EQ(header->isCollapsible(), collapsible);
    EXPECT_EQ(header->height(), 28);
    EXPECT_EQ(rows[0]->height(), 33);
    const int heightOpen = section->sizeHint().height();
    // Four pixels above and below, the header and three rows: 8 + 28 + 99 = 135. Folded, only 8 +
    // 28 = 36 remain, which is checked further down.
    EXPECT_EQ(heightOpen, 2 * 4 + 28 + 3 * 33);

    // Finds the child that lies under this point, whichever kind of header was built. The click is
    // then sent to that child, so the point has to be converted to its coordinates.
    QWidget* pressed = header->childAt(QPoint(20, 14));
    ASSERT_NE(pressed, nullptr);
    QTest::mouseClick(pressed, Qt::LeftButton, {}, pressed->mapFrom(header, QPoint(20, 14)));
    settle();
    EXPECT_EQ(section->isCollapsed(), collapsible);
    for (QWidget* row : rows) EXPECT_EQ(row->isVisible(), !collapsible) << collapsible;
    // What follows unfolds a folded section, a state that a fixed one does not reach.
    if (!collapsible) continue;
    EXPECT_EQ(section->sizeHint().height(), 2 * 4 + 28);
    // Fetched once and read again after unfolding, so the state must be worked out at each query.
    // The description names what a press will do: "Expand" while folded, "Collapse" while open.
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(header->toggle());
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_TRUE(heading->state().collapsed);
    EXPECT_EQ(heading->text(QAccessible::Description), QStringLiteral("Expand"));

    QTest::mouseClick(header->toggle(), Qt::LeftButton, {}, QPoint(20, 14));
    settle();
    EXPECT_FALSE(section->isCollapsed());
    EXPECT_TRUE(heading->state().expanded);
    EXPECT_EQ(heading->text(QAccessible::Description), QStringLiteral("Collapse"));
    // Starts below zero so that a first row at y 0 passes. Each row must then lie strictly lower
    // than the one before, which proves the order.
    int lastY = -1;
    for (QWidget* row : rows) {
      EXPECT_TRUE(row->isVisible());
      EXPECT_GT(row->y(), lastY);
      lastY = row->y();
    }
  }
}

// Two lists and three ways of asking make six runs. A menu must open exactly when there are
// entries, and asking for one must not count as a tap on the row.
TEST(MgSidebarItemTest, ContextMenuOnlyWithEntries) {
  ReducedMotion reduced;
  const struct {
    const char* what;
    std::vector<AppMenuEntry> entries;
    int menus;
  } cases[] = {
      {"no list", {}, 0},
      {"a list", {menuItem("Rename"), menuItem("Remove")}, 1},
  };
  for (const auto& c : cases) {
    for (const char* how : {"right click", "shift f10", "menu key"}) {
      // A new root with its own host for each run, so a menu left open by the previous run cannot
      // be counted.
      QWidget root;
      root.resize(300, 100);
      OverlayHost::install(&root);
      int taps = 0;
      auto* item = new MgSidebarItem(
          {.label = QStringLiteral("Trip"), .onTap = [&] { ++taps; }, .menuItems = c.entries},
          &root);
      item->setGeometry(0, 0, 300, 33);
      root.show();
      settle();
      const std::string where = std::string(c.what) + ", " + how;
      if (std::string(how) == "right click") {
        QTest::mouseClick(item, Qt::RightButton, {}, QPoint(40, 16));
      } else {
        item->setFocus();
        if (std::string(how) == "shift f10") {
          QTest::keyClick(item, Qt::Key_F10, Qt::ShiftModifier);
        } else {
          QTest::keyClick(item, Qt::Key_Menu);
        }
      }
      settle();
      EXPECT_EQ(openMenus(root), c.menus) << where;
      EXPECT_EQ(taps, 0) << where;
    }
  }
}

// A count of 1000 is cut to "999+" on the badge, while its accessible name keeps the full wording
// passed as countLabel. A row created without a count has no badge object.
TEST(MgSidebarItemTest, BadgeFillAndLabel) {
  QWidget root;
  root.resize(300, 100);
  auto* none = new MgSidebarItem({.label = QStringLiteral("All"), .onTap = [] {}}, &root);
  auto* many = new MgSidebarItem({.label = QStringLiteral("Photos"),
                                  .count = 1000,
                                  .countLabel = QStringLiteral("1,000 items"),
                                  .selected = true,
                                  .onTap = [] {}},
                                 &root);
  // The pointer of the offscreen platform rests at 0, 0: on `many`, not on `none`.
  many->setGeometry(0, 0, 300, 33);
  none->setGeometry(0, 40, 300, 33);
  root.show();
  settle();
  EXPECT_EQ(none->badge(), nullptr);
  ASSERT_NE(many->badge(), nullptr);
  EXPECT_EQ(many->badge()->text(), QStringLiteral("999+"));
  EXPECT_EQ(many->badge()->accessibleName(), QStringLiteral("1,000 items"));
  // QRect::right() is left plus width minus 1, so a margin of 8 in a row 300 wide puts the badge's
  // last pixel at 291.
  EXPECT_EQ(many->badge()->geometry().right(), 300 - 8 - 1);

  // A selected row keeps the selection fill under the pointer; another row shows the hover.
  many->setPreviewStates(MgState::hovered);
  none->setPreviewStates(MgState::hovered);
  EXPECT_EQ(many->targetFill(), MgFills::selected(many));
  EXPECT_EQ(none->targetFill(), MgFills::hover(none));
  // With the preview removed the row falls back to its real state. It is neither selected nor
  // under the pointer, so it must have no fill.
  none->setPreviewStates({});
  EXPECT_EQ(none->targetFill(), QfColor{});
}

}  // namespace
