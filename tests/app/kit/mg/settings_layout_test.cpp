/*
 * Drives the settings layout, alone and inside its dialog, with real windows and simulated keys
 * and clicks. The layout tests place it under a parent widget that records keys, so one fixture
 * shows which row has the focus, which sections were selected and which keys the layout let
 * through. A test may hand the same layout a new config and then check what was kept, rebuilt or
 * reset. The dialog tests open a route over a window that has an overlay host. Because layout,
 * focus and deletion are partly deferred by Qt, the event loop is turned before most results are
 * read.
 */
#include "app/kit/mg/settings_layout.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/settings_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Work posted in one turn can post more for the next, hence three turns. The last call is needed
// because processEvents() alone does not deliver DeferredDelete events, so objects released with
// deleteLater() would otherwise still exist when a test checks that they are gone.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Qt offers a key press that a widget ignores to its parent, so what is recorded here is what
// neither the focused row nor the layout accepted.
class KeyParent : public QWidget {
 public:
  QList<int> passed;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The modifier keys themselves, which the test presses around a key, do not count.
    const int key = event->key();
    if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
        key != Qt::Key_Meta) {
      passed.append(key);
    }
  }
};

// The label is the id in upper case, so the expected heading follows from the id: section "b" has
// the heading "B".
MgSettingsSection section(const char* id, bool enabled = true) {
  const QString name = QString::fromLatin1(id);
  return {.id = name, .label = name.toUpper(), .icon = QfIcons::folder, .enabled = enabled};
}

// The layout is a child of root and is deleted with it, so the raw pointer needs no delete. The
// select callback holds the fixture's address, so a fixture must not be copied or moved.
struct LayoutFixture {
  KeyParent root;
  QStringList selected;
  MgSettingsLayout* layout;

  LayoutFixture(std::vector<MgSettingsSection> sections, const char* selectedId) {
    layout = new MgSettingsLayout(config(std::move(sections), selectedId), &root);
    root.resize(700, 400);
    layout->setGeometry(0, 0, 700, 400);
    root.show();
    root.activateWindow();
    // Keyboard focus is reported through QApplication::focusWidget(), which is null while no
    // window of the application is active. The focus checks therefore depend on this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    settle();
  }

  // Each call makes a new label without a parent. A test that puts its own page into the config
  // deletes this label first if it is not to be left without an owner.
  MgSettingsLayout::Config config(std::vector<MgSettingsSection> sections, const char* selectedId) {
    return {.title = QStringLiteral("Settings"),
            .sections = std::move(sections),
            .selectedId = QString::fromLatin1(selectedId),
            .onSelect = [this](const QString& id) { selected << id; },
            .content = new QLabel(QStringLiteral("page"))};
  }

  // The rows' ids in the Tab order (only one may be there).
  QStringList tabRows() const {
    // Only the ids a to d are tried, and an id without a row yields null and is skipped. A test
    // with other ids has to extend this list.
    QStringList ids;
    for (const char* id : {"a", "b", "c", "d"}) {
      // The test is for the Tab bit alone: StrongFocus contains it and counts, while ClickFocus
      // and NoFocus do not. A row outside the Tab order may thus still take the focus by click or
      // by code.
      if (MgSettingsSectionRow* row = layout->rowFor(QString::fromLatin1(id));
          row && (row->focusPolicy() & Qt::TabFocus)) {
        ids << QString::fromLatin1(id);
      }
    }
    return ids;
  }

  QString focusedRow() const {
    // A focused widget that is not a row gives the same empty string as no focus at all.
    auto* row = qobject_cast<MgSettingsSectionRow*>(QApplication::focusWidget());
    return row ? row->section().id : QString();
  }
};

// The Tab stop is the current row if it is enabled, otherwise the first enabled one: with b
// selected but disabled it is a, and with no enabled row there is none. Heading and current mark
// follow the selected id even when that section is disabled; an unknown id gives an empty heading
// and no current row.
TEST(MgSettingsLayoutTest, CurrentSectionHeadingAndTheOneTabStop) {
  struct Case {
    const char* name;
    std::vector<MgSettingsSection> sections;
    const char* selectedId;
    QString heading;
    QStringList current;
    QStringList tabStop;
  };
  const std::vector<Case> cases = {
      {"selected and enabled", {section("a"), section("b"), section("c")}, "b", "B", {"b"}, {"b"}},
      {"unknown id", {section("a", false), section("b"), section("c")}, "zz", "", {}, {"b"}},
      {"selected but disabled",
       {section("a"), section("b", false), section("c")},
       "b",
       "B",
       {"b"},
       {"a"}},
      {"all disabled", {section("a", false), section("b", false)}, "a", "A", {"a"}, {}},
  };
  for (const Case& c : cases) {
    LayoutFixture f(c.sections, c.selectedId);
    EXPECT_EQ(f.layout->headingText(), c.heading) << c.name;
    QStringList current;
    for (const MgSettingsSection& s : c.sections) {
      // There is no null check, so disabled sections must have a row as well.
      if (f.layout->rowFor(s.id)->isCurrent()) current << s.id;
    }
    EXPECT_EQ(current, c.current) << c.name;
    EXPECT_EQ(f.tabRows(), c.tabStop) << c.name;
    // The content shows whatever the selection.
    EXPECT_TRUE(f.layout->contentScroll()->widget()->findChild<QLabel*>()->isVisible()) << c.name;
  }
}

// In the mixed list b is disabled, so Down from a lands on c. At either end the key is still
// consumed, which is why passedOn is false there. Control, Alt, or a list with no enabled row
// leave the key to the parent.
TEST(MgSettingsLayoutTest, ArrowKeysMoveFocusOverEnabledRowsOnly) {
  struct Case {
    const char* name;
    std::vector<MgSettingsSection> sections;
    const char* start;  // the focused row, or "" for none
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString focused;  // afterwards
    bool passedOn;
  };
  const std::vector<MgSettingsSection> mixed = {section("a"), section("b", false), section("c"),
                                                section("d")};
  const std::vector<Case> cases = {
      {"Down skips a disabled row", mixed, "a", Qt::Key_Down, {}, "c", false},
      {"Up skips a disabled row", mixed, "c", Qt::Key_Up, {}, "a", false},
      {"Down on the last stays", mixed, "d", Qt::Key_Down, {}, "d", false},
      {"Up on the first stays", mixed, "a", Qt::Key_Up, {}, "a", false},
      {"Home", mixed, "d", Qt::Key_Home, {}, "a", false},
      {"End", mixed, "a", Qt::Key_End, {}, "d", false},
      {"Shift does not matter", mixed, "a", Qt::Key_Down, Qt::ShiftModifier, "c", false},
      {"Control passes on", mixed, "a", Qt::Key_Down, Qt::ControlModifier, "a", true},
      {"Alt passes on", mixed, "a", Qt::Key_Up, Qt::AltModifier, "a", true},
      {"all disabled: nothing",
       {section("a", false), section("b", false)},
       "a",
       Qt::Key_Down,
       {},
       "a",
       true},
  };
  for (const Case& c : cases) {
    LayoutFixture f(c.sections, "a");
    MgSettingsSectionRow* start = f.layout->rowFor(QString::fromLatin1(c.start));
    // The focus is set directly, whatever the Tab order. The case with all sections disabled
    // expects a to hold it, which a disabled QWidget could not do, so a disabled section must not
    // disable its row widget.
    start->setFocus();
    settle();
    QTest::keyClick(start, c.key, c.modifiers);
    settle();
    EXPECT_EQ(f.focusedRow(), c.focused) << c.name;
    EXPECT_EQ(!f.root.passed.isEmpty(), c.passedOn) << c.name;
    // Moving the focus never changes the section.
    EXPECT_TRUE(f.selected.isEmpty()) << c.name;
  }
}

// Pressing the current row a or the disabled row c reports nothing. The callback only records the
// id and sets no new config, so a stays current and b is reported twice, once for Space and once
// for the click.
TEST(MgSettingsLayoutTest, ActivationSelectsOtherSectionsOnly) {
  LayoutFixture f({section("a"), section("b"), section("c", false)}, "a");
  f.layout->rowFor("a")->accessibilityPress();
  f.layout->rowFor("c")->accessibilityPress();
  EXPECT_TRUE(f.selected.isEmpty());
  f.layout->rowFor("b")->setFocus();
  QTest::keyClick(f.layout->rowFor("b"), Qt::Key_Space);
  QTest::mouseClick(f.layout->rowFor("b"), Qt::LeftButton);
  EXPECT_EQ(f.selected, (QStringList{"b", "b"}));
  EXPECT_EQ(f.layout->rowFor("a")->objectName(), QStringLiteral("MgSettingsLayout a"));
}

TEST(MgSettingsLayoutTest, RowsOfRemovedSectionsGoAndComeBackNew) {
  LayoutFixture f({section("a"), section("b"), section("c")}, "a");
  // The QPointer turns null when the row is destroyed, so the check below proves deletion and not
  // just hiding.
  QPointer<MgSettingsSectionRow> oldB = f.layout->rowFor("b");
  f.layout->setConfig(f.config({section("a"), section("c")}, "a"));
  settle();
  EXPECT_TRUE(oldB.isNull());
  EXPECT_EQ(f.layout->rowFor("b"), nullptr);
  f.layout->setConfig(f.config({section("a"), section("b"), section("c")}, "a"));
  settle();
  ASSERT_NE(f.layout->rowFor("b"), nullptr);
  // A child added to a parent that is already shown stays hidden until it is shown itself, so a
  // row made by a later setConfig() needs that extra step.
  EXPECT_TRUE(f.layout->rowFor("b")->isVisible());
}

TEST(MgSettingsLayoutTest, AnotherSectionStartsAtTheTopAndTheFooterIsOptional) {
  LayoutFixture f({section("a"), section("b")}, "a");
  EXPECT_FALSE(f.layout->footerBar()->isVisible());
  auto config = f.config({section("a"), section("b")}, "a");
  auto* tall = new QWidget;
  tall->setMinimumHeight(2000);
  config.content = tall;
  config.footer = new QLabel(QStringLiteral("footer"));
  f.layout->setConfig(std::move(config));
  // The scroll range grows only once the new page has been laid out. Without these turns
  // setValue(500) would be clamped to the old maximum.
  settle();
  EXPECT_TRUE(f.layout->footerBar()->isVisible());
  QScrollBar* bar = f.layout->contentScroll()->verticalScrollBar();
  bar->setValue(500);
  auto same = f.config({section("a"), section("b")}, "a");
  // The label that config() has just made has no owner yet and would leak when the pointer is
  // replaced.
  delete same.content;
  same.content = tall;  // the same page rebuilt keeps its place
  f.layout->setConfig(std::move(same));
  EXPECT_EQ(bar->value(), 500);
  auto other = f.config({section("a"), section("b")}, "b");
  auto* tallB = new QWidget;
  // This page is as tall as the first, so the 0 expected below comes from the change of section
  // and not from clamping on a short page.
  tallB->setMinimumHeight(2000);
  delete other.content;
  other.content = tallB;
  f.layout->setConfig(std::move(other));
  settle();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(f.layout->footerBar()->isVisible());
}

struct DialogWindow {
  QWidget window;
  explicit DialogWindow(QSize size) {
    window.resize(size);
    OverlayHost::install(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Open layers are finished while the window and its host still exist, since the member is
  // destroyed after this body. The loop ends only because finish() takes the layer off the top;
  // the last turns then run what closing has deferred.
  ~DialogWindow() {
    while (OverlayLayer* top = OverlayHost::of(&window)->topModal()) top->finish();
    settle();
  }
};

// Each side is the wanted length or the window's less 48, whichever is smaller, and not below
// zero. A 700 by 500 window gives 652 by 452; in one 30 wide the difference is negative and
// becomes 0, while its height of 700 leaves room for the full 600.
TEST(MgSettingsDialogTest, SizeFollowsTheWindow) {
  struct Case {
    QSize window;
    QSize dialog;
  };
  for (const Case& c : {Case{{1200, 900}, {880, 600}}, Case{{700, 500}, {652, 452}},
                        Case{{48, 48}, {0, 0}}, Case{{30, 700}, {0, 600}}}) {
    EXPECT_EQ(MgSettingsDialog::sizeFor({880, 600}, c.window), c.dialog) << c.window.width();
    DialogWindow w(c.window);
    // No size is passed, so the matching result also pins 880 by 600 as the default.
    MgDialogRoute* route = MgSettingsDialog::open(&w.window, {.label = QStringLiteral("Settings")});
    ASSERT_NE(route, nullptr);
    settle();
    EXPECT_EQ(route->dialog()->size(), c.dialog) << c.window.width();
  }
}

// Both ways of closing run with a guard that refuses and one that agrees. Each must ask exactly
// once, and the answer alone decides whether the route ends.
TEST(MgSettingsDialogTest, EscapeAndTheCloseButtonAskTheSameGuard) {
  for (const bool allow : {false, true}) {
    for (const bool escape : {true, false}) {
      DialogWindow w({1000, 700});
      int asked = 0;
      MgDialogRoute* route = MgSettingsDialog::open(
          &w.window,
          {.label = QStringLiteral("Settings"),
           .content = [](MgSettingsDialog& dialog) -> QWidget* {
             return new MgSettingsLayout({.title = QStringLiteral("Settings"),
                                          .sections = {section("a")},
                                          .selectedId = QStringLiteral("a"),
                                          .onClose = [&dialog] { dialog.requestClose(); }});
           },
           .closeGuard = [&asked, allow](OverlayCloseReason) -> QCoro::Task<bool> {
             ++asked;
             co_return allow;
           }});
      // An allowed close may already have deleted the route when the result is read. The null test
      // below comes first, so that the raw pointer is not used in that case.
      QPointer<MgDialogRoute> open(route);
      settle();
      auto* dialog = qobject_cast<MgSettingsDialog*>(route->dialog());
      ASSERT_NE(dialog, nullptr);
      // Focused one turn after showing, so Escape reaches it at once.
      EXPECT_EQ(QApplication::focusWidget(), dialog);
      EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Settings"));
      if (escape) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      } else {
        auto* layout = dialog->findChild<MgSettingsLayout*>();
        QTest::mouseClick(layout->closeButton(), Qt::LeftButton);
      }
      settle();
      EXPECT_EQ(asked, 1) << allow << escape;
      EXPECT_EQ(open.isNull() || route->isFinished(), allow) << allow << escape;
    }
  }
}

}  // namespace
