/*
 * Tests the shortcuts sheet from its filter function up to the finished dialog, along with the
 * search field it contains. Typed text becomes the sheet's query, the query filters the groups,
 * and the result appears as row and header widgets, which the tests count. Escape is shared
 * between two owners: the field uses it to clear its text and, when empty, leaves it to the
 * parents, where the dialog closes on it. Windows are shown and activated before the focus is
 * checked.
 */
#include "app/kit/mg/shortcuts_sheet.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/search_field.h"
#include "app/kit/mg/sidebar_header.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// The second title contains "Zoom" although none of its entries do, so a search for "zoom" reveals
// whether titles are matched by mistake. In all there are two groups with five entries, the
// numbers counted below.
std::vector<MgShortcutGroup> groups() {
  return {
      {QStringLiteral("View"),
       {{QStringLiteral("Zoom In"), PlatformShortcut(Qt::Key_Plus)},
        {QStringLiteral("Zoom Out"), PlatformShortcut(Qt::Key_Minus)},
        {QStringLiteral("Show Sidebar"), PlatformShortcut(Qt::Key_S, false, true)}}},
      {QStringLiteral("Zoom group title"),
       {{QStringLiteral("New Album"), PlatformShortcut::newAlbum()},
        {QStringLiteral("Add Folder"), PlatformShortcut::addFolder()}}},
  };
}

// Flattens the groups to "title/label" strings. A group without entries leaves no trace here, so
// it takes the header count to notice one.
QStringList labels(const std::vector<MgShortcutGroup>& shown) {
  QStringList out;
  for (const auto& group : shown) {
    for (const auto& entry : group.entries) out << group.title + '/' + entry.label;
  }
  return out;
}

// The query is trimmed and compared without case as a substring: "  ZOOM i " becomes "zoom i",
// which is in "Zoom In" but not in "Zoom Out", and "bar" is found inside "Sidebar". A query of
// spaces only counts as empty and shows everything.
TEST(MgShortcutsSheetTest, FilterTable) {
  const struct {
    const char* query;
    QStringList shown;
  } cases[] = {
      {"",
       {"View/Zoom In", "View/Zoom Out", "View/Show Sidebar", "Zoom group title/New Album",
        "Zoom group title/Add Folder"}},
      {"  ",
       {"View/Zoom In", "View/Zoom Out", "View/Show Sidebar", "Zoom group title/New Album",
        "Zoom group title/Add Folder"}},
      {"zoom", {"View/Zoom In", "View/Zoom Out"}},  // titles are not searched
      {"  ZOOM i ", {"View/Zoom In"}},
      {"bar", {"View/Show Sidebar"}},
      {"album", {"Zoom group title/New Album"}},
      {"xyz", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(labels(filterShortcutGroups(groups(), QString::fromUtf8(c.query))), c.shown)
        << c.query;
  }

  // The sheet follows what is typed.
  QWidget root;
  auto* sheet = new MgShortcutsSheet(groups(), &root);
  (new QVBoxLayout(&root))->addWidget(sheet);
  root.resize(480, 400);
  root.show();
  QApplication::setActiveWindow(&root);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), sheet->searchField()->input());  // autofocus
  EXPECT_EQ(sheet->findChildren<MgShortcutRow*>().size(), 5);
  EXPECT_EQ(sheet->findChildren<MgSidebarHeader*>().size(), 2);
  QTest::keyClicks(sheet->searchField()->input(), QStringLiteral("zoom"));
  EXPECT_EQ(sheet->query(), QStringLiteral("zoom"));
  // findChildren() would still find a row that merely waits for deleteLater(), so replaced rows
  // must have left the sheet by now. Both hits are in the first group, hence a single header.
  EXPECT_EQ(sheet->findChildren<MgShortcutRow*>().size(), 2);
  EXPECT_EQ(sheet->findChildren<MgSidebarHeader*>().size(), 1);
  EXPECT_FALSE(sheet->showsNoResults());
  // This is added to the text already there, so the query is now "zoomzzz" and matches nothing.
  QTest::keyClicks(sheet->searchField()->input(), QStringLiteral("zzz"));
  EXPECT_TRUE(sheet->showsNoResults());
  EXPECT_EQ(sheet->findChildren<MgShortcutRow*>().size(), 0);
  EXPECT_EQ(sheet->findChildren<MgSidebarHeader*>().size(), 0);
}

// The rectangles are in each row's own coordinates, so the rows' different positions do not
// matter. Their texts end in 1 and 8, and the chips agree only if digits are measured with one
// width.
TEST(MgShortcutsSheetTest, KeyChipsLineUpWithTabularFigures) {
  QWidget root;
  auto* one = new MgShortcutRow({QStringLiteral("One"), PlatformShortcut(Qt::Key_1)}, &root);
  auto* eight = new MgShortcutRow({QStringLiteral("Eight"), PlatformShortcut(Qt::Key_8)}, &root);
  one->setGeometry(0, 0, 300, 28);
  eight->setGeometry(0, 28, 300, 28);
  EXPECT_EQ(one->chipRect(), eight->chipRect().translated(0, 0));
  // Rules out that the rectangles agree merely because both rows show the same text.
  EXPECT_NE(one->keyText(), eight->keyText());
}

// A parent that records the keys its children leave unhandled.
class KeySink : public QWidget {
 public:
  int escapes = 0;

 protected:
  // Runs when the field has ignored the press, since Qt then offers it to the parent. Escapes are
  // counted; other keys are dropped.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) ++escapes;
  }
};

// Typing reports after each letter and clearing reports once more with the empty text, hence "s",
// "se", "sea", "". Escape in an empty field changes nothing, so it reports nothing and goes on to
// the parent.
TEST(MgSearchFieldTest, EscapeAndClearTable) {
  const struct {
    const char* what;
    const char* text;
    bool viaButton;
    QStringList changes;
    int passedOn;
  } cases[] = {
      {"escape with text clears", "sea", false, {"s", "se", "sea", ""}, 0},
      {"escape when empty passes on", "", false, {}, 1},
      {"the clear button", "sea", true, {"s", "se", "sea", ""}, 0},
  };
  for (const auto& c : cases) {
    KeySink root;
    QStringList changes;
    auto* field = new MgSearchField(
        QStringLiteral("Search shortcuts"), [&](const QString& text) { changes << text; }, true,
        &root);
    (new QVBoxLayout(&root))->addWidget(field);
    root.resize(300, 60);
    root.show();
    QApplication::setActiveWindow(&root);
    QApplication::processEvents();
    EXPECT_EQ(field->input()->accessibleName(), QStringLiteral("Search shortcuts")) << c.what;
    EXPECT_FALSE(field->clearButton()->isVisible()) << c.what;
    QTest::keyClicks(field->input(), QString::fromUtf8(c.text));
    // The button shows exactly while there is text, so in the empty case it must still be hidden
    // here.
    EXPECT_EQ(field->clearButton()->isVisible(), !QString::fromUtf8(c.text).isEmpty()) << c.what;
    if (c.viaButton) {
      EXPECT_EQ(field->clearButton()->width(), 24);
      QTest::mouseClick(field->clearButton(), Qt::LeftButton, {},
                        field->clearButton()->rect().center());
    } else {
      QTest::keyClick(field->input(), Qt::Key_Escape);
    }
    EXPECT_EQ(field->text(), QString()) << c.what;
    EXPECT_EQ(field->input()->cursorPosition(), 0) << c.what;
    EXPECT_EQ(changes, c.changes) << c.what;
    EXPECT_EQ(root.escapes, c.passedOn) << c.what;
    EXPECT_FALSE(field->clearButton()->isVisible()) << c.what;
  }
}

}  // namespace

namespace {

TEST(MgShortcutsSheetTest, OpensAsAMediumDialogWhereEscapeClearsThenCloses) {
  QWidget window;
  window.resize(900, 600);
  OverlayHost::install(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  bool finished = false;
  // The window and the flag are parameters and not captures. The lambda object is a temporary that
  // is gone after this statement, while the coroutine stays suspended until the sheet closes;
  // parameters live in the coroutine's own frame, captures would dangle.
  [](QWidget* context, bool& done) -> QCoro::Task<> {
    QCoro::Task<> shown = showShortcutsSheet(context, groups());  // named, see the sheet
    co_await shown;
    // Reached when the awaited task completes, so the flag shows whether the caller has been
    // resumed.
    done = true;
  }(&window, finished);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  auto* route = qobject_cast<MgDialogRoute*>(OverlayHost::of(&window)->topModal());
  ASSERT_NE(route, nullptr);
  auto* dialog = qobject_cast<MgDialog*>(route->dialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Keyboard Shortcuts"));
  EXPECT_EQ(dialog->dialogSize(), MgDialogSize::medium);
  EXPECT_TRUE(dialog->buttons().empty());
  auto* sheet = dialog->findChild<MgShortcutsSheet*>();
  ASSERT_NE(sheet, nullptr);
  QLineEdit* input = sheet->searchField()->input();
  EXPECT_EQ(QApplication::focusWidget(), input);

  QTest::keyClicks(input, QStringLiteral("zoom"));
  // The field still has text, so this press is used up there: the text goes, both groups return,
  // and the dialog must stay the top layer with its caller still waiting.
  QTest::keyClick(input, Qt::Key_Escape);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(input->text(), QString());
  EXPECT_EQ(sheet->shownGroups().size(), 2u);
  EXPECT_EQ(OverlayHost::of(&window)->topModal(), route);
  EXPECT_FALSE(finished);

  // The same key on the now empty field climbs to the dialog and closes it, which also resumes the
  // coroutine above.
  QTest::keyClick(input, Qt::Key_Escape);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(OverlayHost::of(&window)->topModal(), nullptr);
  EXPECT_TRUE(finished);
}

}  // namespace
