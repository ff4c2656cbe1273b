/*
 * Checks a tree view that flattens nested nodes into rows, handles keys and clicks on them, and
 * makes widgets only for the rows near the visible area. TreeFixture plays the app: it owns the
 * children, the expanded set and the selection, and the tree reaches them through callbacks. A
 * toggle goes out through onExpandedChanged, changes the fixture's set and comes back as
 * rebuild(), so tests compare the fixture's records with the tree's rows and focus. The two
 * scrolling tests build their trees directly inside a scroll area.
 */
#include "app/kit/mg/tree_view.h"
#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/context_menu_region.h"
#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/qf/motion.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace vellora::kit;

namespace {

// Runs several rounds because handling one event can post others, such as a layout that leads to a
// paint.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// a
//   a1
//     a1x
//   a2
// b
//   b1
// c
struct TreeFixture {
  // Nodes without an entry are leaves: childrenOf turns a failed lookup into an empty list. The
  // data is declared before the root widget, so it outlives the tree whose callbacks read it.
  std::map<QString, std::vector<QString>> children{
      {"a", {"a1", "a2"}}, {"a1", {"a1x"}}, {"b", {"b1"}}};
  // With these two open, six rows are visible and b1 stays hidden under b.
  QSet<QString> expanded{"a", "a1"};
  std::optional<QString> selected;
  QStringList selects;
  QStringList menus;
  QPoint lastMenuAt;
  QWidget root;
  // Owned by the root through its layouts. The callbacks read this pointer when they run, so those
  // that use it must not fire before the constructor has assigned it.
  MgTreeView<QString>* tree;

  // `regionItems`: the tree sits inside a context-menu region with these entries, and the
  // handler opens the row's own menu, as the app does.
  explicit TreeFixture(std::vector<QString> roots = {"a", "b", "c"},
                       std::optional<std::vector<AppMenuEntry>> regionItems = std::nullopt) {
    // The switch is static and would carry over into later tests, so the destructor turns it off
    // again.
    QfMotion::setPlatformReduceMotion(true);
    MgTreeView<QString>::Config config;
    config.roots = std::move(roots);
    config.childrenOf = [this](const QString& node) {
      const auto it = children.find(node);
      return it == children.end() ? std::vector<QString>{} : it->second;
    };
    config.isExpanded = [this](const QString& node) { return expanded.contains(node); };
    // The tree only reports the wish to toggle. The set must change before rebuild(), which
    // flattens the nodes from isExpanded; the other way round the old rows would stay.
    config.onExpandedChanged = [this](const QString& node, bool open) {
      if (open) {
        expanded.insert(node);
      } else {
        expanded.remove(node);
      }
      tree->rebuild();
    };
    config.rowBuilder = [](const MgTreeRow<QString>& row, QWidget* recycled) -> QWidget* {
      // The cast gives null both for no recycled widget and for one of another type, and then a
      // new label is made. The text is set every time because a reused label still shows its
      // former node.
      auto* label = qobject_cast<QLabel*>(recycled);
      if (!label) label = new QLabel;
      label->setText(row.node);
      return label;
    };
    // The selection lives outside the tree, so it has to be handed back through setSelected().
    config.onSelect = [this](const QString& node) {
      selects << node;
      selected = node;
      tree->setSelected(node);
    };
    // Captured by value, because the constructor argument is gone by the time a menu is asked for.
    const bool openMenu = regionItems.has_value();
    config.onContextMenu = [this, openMenu](const QString& node, QPoint at) {
      menus << node;
      lastMenuAt = at;
      AppMenuItem item;
      item.label = QStringLiteral("Row ") + node;
      item.action = [] {};
      if (openMenu) MgContextMenu::show(tree, {item}, at);
    };
    config.label = QStringLiteral("Folders");
    tree = new MgTreeView<QString>(config);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tree);
    // The stretch takes the spare height, so the tree keeps its own 6 * 28 = 168 pixels in a
    // window 400 high.
    column->addStretch(1);
    auto* rootColumn = new QVBoxLayout(&root);
    rootColumn->setContentsMargins(0, 0, 0, 0);
    if (regionItems) {
      rootColumn->addWidget(new MgContextMenuRegion(*regionItems, holder));
    } else {
      rootColumn->addWidget(holder);
    }
    OverlayHost::install(&root);
    root.resize(300, 400);
    root.show();
    settle();
  }
  ~TreeFixture() { QfMotion::setPlatformReduceMotion(false); }

  QStringList rowNodes() const {
    QStringList nodes;
    for (const auto& row : tree->rows()) nodes << row.node;
    return nodes;
  }
  QString expandedText() const {
    // QSet has no fixed order, so the names are sorted to give text that can be compared, such as
    // "a,a1".
    QStringList open(expanded.begin(), expanded.end());
    open.sort();
    return open.join(',');
  }
  MgTreeRowWidget* row(const QString& node) const { return tree->rowWidget(node); }
  // Sends a key to the focused row; true when the tree handled it.
  bool key(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false) {
    QWidget* target = QApplication::focusWidget();
    // No focus gives false, the same answer as an unhandled key, so callers should make sure of
    // the focus first.
    if (!target) return false;
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
    // Qt passes an ignored key on to the parent widgets, so this is false only if none of them
    // took it.
    return event.isAccepted();
  }
};

TEST(MgTreeViewTest, FlattensThePreOrderOfVisibleNodes) {
  TreeFixture f;
  EXPECT_EQ(f.rowNodes(), (QStringList{"a", "a1", "a1x", "a2", "b", "c"}));
  const auto& rows = f.tree->rows();
  // Row 2 is a1x; depth counts from 0 at the roots.
  EXPECT_EQ(rows[2].depth, 2);
  EXPECT_EQ(rows[2].parent, std::optional<QString>("a1"));
  EXPECT_FALSE(rows[4].expanded);
  EXPECT_TRUE(rows[4].hasChildren);
  EXPECT_FALSE(rows[5].hasChildren);
  EXPECT_EQ(f.tree->height(), 6 * 28);
  // The content of a row starts after the indent and the chevron.
  EXPECT_EQ(f.row("a1x")->content()->x(), 4 + 4 + 16 * 2 + 16 + 4);
  // With nothing focused or selected, the first row is the tab stop. Tab enters the tree at that
  // row, and the others refuse focus by Tab.
  EXPECT_EQ(f.tree->tabStop(), std::optional<QString>("a"));
  EXPECT_EQ(f.row("a")->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(f.row("b")->focusPolicy(), Qt::NoFocus);

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.row("a"));
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_TRUE(a->state().expanded);
  EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Collapse"));
  ASSERT_TRUE(a->actionInterface());
  // Takes the same route as a toggle by the user. Only "a" leaves the expanded set; a1 stays in it
  // but is hidden with its parent.
  a->actionInterface()->doAction(QStringLiteral("Collapse"));
  EXPECT_EQ(f.rowNodes(), (QStringList{"a", "b", "c"}));
}

TEST(MgTreeViewTest, KeyTable) {
  // Each case clicks the start row, sends one key and compares the whole state, so keys without
  // effect are covered too. Down on the last row changes nothing yet counts as handled, while Down
  // with Control changes nothing and is left to others. Left on the open a1 closes it, leaving "a"
  // in the set; Left on the leaf a1x moves to its parent a1.
  const struct {
    const char* what;
    const char* start;
    int key;
    // Control, Alt and Meta make the tree leave a navigation key alone, but the keypad flag that
    // comes with Key_Enter must not block it.
    Qt::KeyboardModifiers modifiers;
    // A held arrow key goes on moving, whereas repeats of Enter and the menu key are refused, so
    // holding them does not select or open a menu again.
    bool autoRepeat;
    bool handled;
    const char* focused;
    const char* expanded;
    QStringList selects;
    QStringList menus;
  } cases[] = {
      {"down", "a", Qt::Key_Down, {}, false, true, "a1", "a,a1", {}, {}},
      {"down repeats", "a", Qt::Key_Down, {}, true, true, "a1", "a,a1", {}, {}},
      {"down on the last row", "c", Qt::Key_Down, {}, false, true, "c", "a,a1", {}, {}},
      {"up on the first row", "a", Qt::Key_Up, {}, false, true, "a", "a,a1", {}, {}},
      {"up", "a2", Qt::Key_Up, {}, false, true, "a1x", "a,a1", {}, {}},
      {"home", "a2", Qt::Key_Home, {}, false, true, "a", "a,a1", {}, {}},
      {"end", "a", Qt::Key_End, {}, false, true, "c", "a,a1", {}, {}},
      {"right on a leaf", "a1x", Qt::Key_Right, {}, false, true, "a1x", "a,a1", {}, {}},
      {"right on a collapsed row", "b", Qt::Key_Right, {}, false, true, "b", "a,a1,b", {}, {}},
      {"right on an expanded row", "a", Qt::Key_Right, {}, false, true, "a1", "a,a1", {}, {}},
      {"left on an expanded row", "a1", Qt::Key_Left, {}, false, true, "a1", "a", {}, {}},
      {"left on a leaf", "a1x", Qt::Key_Left, {}, false, true, "a1", "a,a1", {}, {}},
      {"left on a collapsed root", "b", Qt::Key_Left, {}, false, true, "b", "a,a1", {}, {}},
      {"down with control",
       "a",
       Qt::Key_Down,
       Qt::ControlModifier,
       false,
       false,
       "a",
       "a,a1",
       {},
       {}},
      {"left with alt", "a1", Qt::Key_Left, Qt::AltModifier, false, false, "a1", "a,a1", {}, {}},
      {"end with meta", "a", Qt::Key_End, Qt::MetaModifier, false, false, "a", "a,a1", {}, {}},
      {"enter", "a2", Qt::Key_Return, {}, false, true, "a2", "a,a1", {"a2"}, {}},
      {"keypad enter",
       "a2",
       Qt::Key_Enter,
       Qt::KeypadModifier,
       false,
       true,
       "a2",
       "a,a1",
       {"a2"},
       {}},
      {"enter repeat", "a2", Qt::Key_Return, {}, true, false, "a2", "a,a1", {}, {}},
      {"menu key", "b", Qt::Key_Menu, {}, false, true, "b", "a,a1", {}, {"b"}},
      {"shift f10", "c", Qt::Key_F10, Qt::ShiftModifier, false, true, "c", "a,a1", {}, {"c"}},
      {"menu key repeat", "b", Qt::Key_Menu, {}, true, false, "b", "a,a1", {}, {}},
      {"a letter", "a", Qt::Key_X, {}, false, false, "a", "a,a1", {}, {}},
  };
  for (const auto& c : cases) {
    TreeFixture f;
    // QApplication::focusWidget() reports a widget only in the active window, and both the key
    // helper and the checks rely on it.
    QApplication::setActiveWindow(&f.root);
    // Start by clicking the row: it takes the focus and is selected.
    QTest::mouseClick(f.row(c.start), Qt::LeftButton, {}, QPoint(150, 14));
    // These asserts guard the starting state. A failure ends the whole table, not just this case.
    ASSERT_EQ(f.selects, QStringList{c.start}) << c.what;
    ASSERT_EQ(f.tree->focusedNode(), std::optional<QString>(c.start)) << c.what;
    ASSERT_EQ(QApplication::focusWidget(), f.row(c.start)) << c.what;
    // Forgets the selection made by the starting click, so only what the key selects is compared.
    f.selects.clear();

    EXPECT_EQ(f.key(c.key, c.modifiers, c.autoRepeat), c.handled) << c.what;
    settle();
    EXPECT_EQ(f.tree->focusedNode(), std::optional<QString>(c.focused)) << c.what;
    EXPECT_EQ(QApplication::focusWidget(), f.row(c.focused)) << c.what;
    EXPECT_EQ(f.expandedText(), QString::fromUtf8(c.expanded)) << c.what;
    EXPECT_EQ(f.selects, c.selects) << c.what;
    EXPECT_EQ(f.menus, c.menus) << c.what;
    if (!c.menus.isEmpty()) {
      // A menu opened by key has no pointer position, so it is anchored to the row: 24 in from the
      // left and 14 down, half of the row height of 28.
      MgTreeRowWidget* row = f.row(c.focused);
      EXPECT_EQ(f.lastMenuAt, row->mapToGlobal(QPoint(24, 14))) << c.what;
    }
  }
}

TEST(MgTreeViewTest, CollapsingOverTheFocusedRowMovesTheTabStopAndDisposesItsRowNextTurn) {
  TreeFixture f;
  QApplication::setActiveWindow(&f.root);
  QTest::mouseClick(f.row("a1x"), Qt::LeftButton, {}, QPoint(150, 14));
  ASSERT_EQ(QApplication::focusWidget(), f.row("a1x"));
  QPointer<MgTreeRowWidget> gone = f.row("a1x");
  // Set directly on the tree, so onSelect does not run and the record still holds only a1x below.
  f.tree->setSelected(QStringLiteral("b"));

  // A click on the chevron of "a" toggles it without selecting it.
  MgTreeRowWidget* a = f.row("a");
  QTest::mouseClick(a, Qt::LeftButton, {}, a->chevronRect().center());
  // a1 is still marked as expanded, so opening "a" again would bring a1x back as well.
  EXPECT_EQ(f.expandedText(), QStringLiteral("a1"));
  EXPECT_EQ(f.rowNodes(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(f.selects, QStringList{"a1x"});
  EXPECT_EQ(f.tree->focusedNode(), std::nullopt);
  EXPECT_FALSE(f.tree->treeHasFocus());
  // The focused row is gone, so the tab stop falls back to the selected row b, not to the first
  // row.
  EXPECT_EQ(f.tree->tabStop(), std::optional<QString>("b"));
  EXPECT_EQ(f.row("b")->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(f.row("a")->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(gone.isNull());  // still there during this turn
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());

  // With the selection gone too, the first row is the tab stop.
  f.tree->setSelected(std::nullopt);
  EXPECT_EQ(f.tree->tabStop(), std::optional<QString>("a"));
}

TEST(MgTreeViewTest, NoRootsNoRowsAndNoTabStop) {
  // The empty list is passed explicitly, since leaving the argument out would give the default
  // roots a, b and c.
  TreeFixture f(std::vector<QString>{});
  EXPECT_TRUE(f.tree->rows().empty());
  EXPECT_EQ(f.tree->tabStop(), std::nullopt);
  EXPECT_EQ(f.tree->rowWidgetCount(), 0);
  EXPECT_EQ(f.tree->height(), 0);
}

TEST(MgTreeViewTest, PointerMiddleReleaseAndAppleControlClick) {
  TreeFixture f;
  QApplication::setActiveWindow(&f.root);
  // A middle click acts like a left one here: it focuses and selects, and opens no menu.
  QTest::mouseClick(f.row("b"), Qt::MiddleButton, {}, QPoint(150, 14));
  EXPECT_EQ(f.selects, QStringList{"b"});
  EXPECT_EQ(QApplication::focusWidget(), f.row("b"));
  EXPECT_TRUE(f.menus.isEmpty());

  // Switches the window to Apple behaviour, where a left click with the physical Control key asks
  // for the context menu. The row takes the focus but is not selected.
  f.root.setProperty(kApplePlatformProperty, true);
  f.selects.clear();
  QTest::mouseClick(f.row("c"), Qt::LeftButton, physicalControlModifier(), QPoint(150, 14));
  EXPECT_EQ(f.menus, QStringList{"c"});
  EXPECT_TRUE(f.selects.isEmpty());
  EXPECT_EQ(f.tree->focusedNode(), std::optional<QString>("c"));
}

// A tall tree makes widgets only for the rows in sight.
TEST(MgTreeViewTest, RowsInSightOnlyReusedOnScroll) {
  QfMotion::setPlatformReduceMotion(true);
  std::vector<int> roots(20000);
  for (int i = 0; i < 20000; ++i) roots[static_cast<std::size_t>(i)] = i;
  MgTreeView<int>::Config config;
  config.roots = roots;
  config.childrenOf = [](int) { return std::vector<int>{}; };
  config.isExpanded = [](int) { return false; };
  // Counts only newly made labels, so reuse shows as a number that stays small. Declared before
  // the scroll area, so it outlives the tree that refers to it.
  int built = 0;
  config.rowBuilder = [&built](const MgTreeRow<int>& row, QWidget* recycled) -> QWidget* {
    auto* label = qobject_cast<QLabel*>(recycled);
    if (!label) {
      label = new QLabel;
      ++built;
    }
    label->setText(QString::number(row.node));
    return label;
  };
  QScrollArea area;
  auto* tree = new MgTreeView<int>(config);
  area.setWidget(tree);
  area.setWidgetResizable(true);
  area.resize(300, 280);
  area.show();
  settle();
  EXPECT_EQ(tree->height(), 20000 * 28);
  // About 280 / 28 = 10 rows fit in the area, so the limits allow a few extra widgets but nothing
  // that grows with the 20000 rows.
  EXPECT_LE(tree->rowWidgetCount(), 12 + 8);
  EXPECT_LE(built, 12);
  // The scroll bar counts pixels, so this puts the top of row 10000 at the top of the view.
  area.verticalScrollBar()->setValue(28 * 10000);
  settle();
  MgTreeRowWidget* middle = tree->rowWidget(10000);
  ASSERT_NE(middle, nullptr);
  EXPECT_TRUE(middle->isVisible());
  EXPECT_EQ(qobject_cast<QLabel*>(middle->content())->text(), QStringLiteral("10000"));
  EXPECT_LE(tree->rowWidgetCount(), 12 + 8 + 1);  // the first row stays as the tab stop
  // Row 0 is far out of sight but must keep its widget, or Tab would have no row to enter the tree
  // by.
  EXPECT_NE(tree->rowWidget(0), nullptr);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(MgTreeViewTest, ScrollIntoViewCountsTheContentAboveTheTree) {
  std::vector<QString> roots;
  for (int i = 0; i < 30; ++i) roots.push_back(QString::number(i));
  MgTreeView<QString>::Config config;
  config.roots = roots;
  // Hands back what it is given, which may be null. Only row positions matter in this test, not
  // their content.
  config.rowBuilder = [](const MgTreeRow<QString>&, QWidget* recycled) { return recycled; };
  QScrollArea area;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* above = new QWidget;
  // This offset is what the scroll target must include: row n starts at 100 + 28 * n in the
  // content, not at 28 * n.
  above->setFixedHeight(100);
  column->addWidget(above);
  auto* tree = new MgTreeView<QString>(config);
  column->addWidget(tree);
  area.setWidget(content);
  area.setWidgetResizable(true);
  // A frame would take pixels from the viewport, and the expected values need it to be exactly 200
  // high.
  area.setFrameShape(QFrame::NoFrame);
  area.resize(300, 200);
  area.show();
  settle();
  ASSERT_EQ(area.viewport()->height(), 200);
  // At scroll position 400 the view covers 400 to 600. Row 10 spans 380 to 408, so it is cut off
  // at the top and the view moves up to 380. Row 25 spans 800 to 828, so the view moves down just
  // far enough to show its end, 828 - 200 = 628. Row 12 spans 436 to 464 and needs no move, and a
  // negative row is ignored.
  const struct {
    const char* what;
    int row;
    int expected;
  } cases[] = {
      {"partly above", 10, 100 + 28 * 10},
      {"below", 25, 100 + 28 * 25 + 28 - 200},
      {"in sight", 12, 400},
      {"negative", -1, 400},
  };
  for (const auto& c : cases) {
    // Every case starts from the same position, because the one before may have scrolled.
    area.verticalScrollBar()->setValue(400);
    tree->scrollRowIntoView(c.row);
    EXPECT_EQ(area.verticalScrollBar()->value(), c.expected) << c.what;
  }
}

TEST(MgTreeViewTest, RightClickInsideAContextMenuRegionOpensOnlyTheRowsMenu) {
  // This entry must not turn up: if the click also reached the region, a second panel would carry
  // it.
  AppMenuItem regionItem;
  regionItem.label = QStringLiteral("Region");
  regionItem.action = [] {};
  TreeFixture f({"a", "b", "c"}, std::vector<AppMenuEntry>{regionItem});
  QTest::mouseClick(f.row("b"), Qt::RightButton, {}, QPoint(150, 14));
  settle();
  EXPECT_EQ(f.menus, QStringList{"b"});
  // A right click moves the focus to the row but leaves the selection alone.
  EXPECT_EQ(f.tree->focusedNode(), std::optional<QString>("b"));
  EXPECT_TRUE(f.selects.isEmpty());
  std::vector<MgMenuPanel*> panels;
  // Menus are layers of the root's overlay host, so searching its layers finds a panel opened by
  // the row or by the region.
  for (OverlayLayer* layer : OverlayHost::of(&f.root)->layers()) {
    if (auto* panel = qobject_cast<MgMenuPanel*>(layer)) panels.push_back(panel);
  }
  // Exactly one panel means only one menu opened, and the label below shows that it is the row's.
  // It must be an assert, since front() on an empty list is undefined.
  ASSERT_EQ(panels.size(), 1u);
  auto* first = dynamic_cast<MgMenuItemRow*>(panels.front()->rows().front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->label(), QStringLiteral("Row b"));
}

}  // namespace
