/*
 * Drives an inline editor the way a user would: F2 or a double click swaps the display for a line
 * edit, and Enter, Escape or leaving the field closes it. The tests build a fixture in an active
 * window, because keyboard focus decides much of the outcome, and let the event loop settle
 * between steps. What counts is whether the trimmed text was submitted, whether editing ended and
 * which widget holds the focus afterwards.
 */
#include "app/kit/mg/inline_editable.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Work queued by one pass gets a later pass to run in, so focus changes that set off further
// events are finished before a test looks at the result.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// An editable beside another field, in an active window.
struct EditFixture {
  QWidget root;
  QStringList submitted;
  MgInlineEditable* editable;
  QLineEdit* other;

  explicit EditFixture(const QString& value) {
    auto* column = new QVBoxLayout(&root);
    editable = new MgInlineEditable(
        {.value = value, .onSubmitted = [this](const QString& text) { submitted << text; }});
    other = new QLineEdit;
    // The layout belongs to root, so adding the widgets makes them children of root, which deletes
    // them.
    column->addWidget(editable);
    column->addWidget(other);
    root.resize(300, 120);
    root.show();
    root.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    editable->display()->setFocus();
    settle();
  }

  // Leaves the editor open with the typed text, so the caller decides how the edit ends. On the
  // way it checks that the field took the focus with the old value fully selected, which lets
  // typing replace it.
  void edit(const QString& typed) {
    QTest::keyClick(editable->display(), Qt::Key_F2);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), editable->field());
    EXPECT_EQ(editable->field()->selectedText(), editable->config().value);
    editable->field()->setText(typed);
  }
};

TEST(MgInlineEditableTest, CommitsOnlyATrimmedTextThatDiffers) {
  struct Case {
    const char* name;
    QString value;
    QString typed;
    Qt::Key key;
    QStringList submitted;
  };
  // The trimmed text is compared with the current value. "  Trip " trims to "Trip" and submits
  // nothing, while three spaces trim to "", which differs from "Trip" but not from an empty value.
  const std::vector<Case> cases = {
      {"same apart from spaces", "Trip", "  Trip ", Qt::Key_Return, {}},
      {"spaces only commit an empty name", "Trip", "   ", Qt::Key_Return, {""}},
      {"spaces over an empty value", "", "   ", Qt::Key_Return, {}},
      {"a new name, trimmed", "Trip", " Beach  ", Qt::Key_Enter, {"Beach"}},
      {"Escape discards", "Trip", "Beach", Qt::Key_Escape, {}},
  };
  for (const Case& c : cases) {
    EditFixture f(c.value);
    f.edit(c.typed);
    QTest::keyClick(f.editable->field(), c.key);
    settle();
    EXPECT_EQ(f.submitted, c.submitted) << c.name;
    EXPECT_FALSE(f.editable->isEditing()) << c.name;
    // Enter and Escape give the focus back to the display.
    EXPECT_EQ(QApplication::focusWidget(), f.editable->display()) << c.name;
  }
}

TEST(MgInlineEditableTest, LeavingTheFieldCommitsAndLeavesTheFocusWhereItWent) {
  EditFixture f(QStringLiteral("Trip"));
  f.edit(QStringLiteral("Beach"));
  QTest::mouseClick(f.other, Qt::LeftButton);
  // Moves the focus explicitly, so the commit does not depend on the simulated click having done
  // it.
  f.other->setFocus(Qt::MouseFocusReason);
  settle();
  EXPECT_EQ(f.submitted, QStringList{"Beach"});
  EXPECT_FALSE(f.editable->isEditing());
  EXPECT_EQ(QApplication::focusWidget(), f.other);
}

TEST(MgInlineEditableTest, KeepsTheUsersTextWhileEditing) {
  EditFixture f(QStringLiteral("Trip"));
  f.edit(QStringLiteral("Bea"));
  // F2 again, a double click or a new value from the caller leave the typed text alone.
  QTest::keyClick(f.editable->field(), Qt::Key_F2);
  f.editable->startEditing();
  // The new callback writes to the same list, so a submission through either callback would show
  // up in the check after Escape.
  f.editable->setConfig({.value = QStringLiteral("Renamed elsewhere"),
                         .onSubmitted = [&](const QString& text) { f.submitted << text; }});
  settle();
  EXPECT_TRUE(f.editable->isEditing());
  EXPECT_EQ(f.editable->field()->text(), QStringLiteral("Bea"));
  EXPECT_TRUE(f.editable->display()->isHidden());
  QTest::keyClick(f.editable->field(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(f.editable->config().value, QStringLiteral("Renamed elsewhere"));
  EXPECT_TRUE(f.submitted.isEmpty());
  // The next edit starts from the new value.
  f.edit(QStringLiteral("Renamed elsewhere"));
  EXPECT_TRUE(f.editable->isEditing());
}

TEST(MgInlineEditableTest, DoubleClickStartsEditingAndTheDisplayCarriesTheHint) {
  EditFixture f(QStringLiteral("Trip"));
  QTest::mouseDClick(f.editable->display(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(f.editable->isEditing());
  EXPECT_EQ(f.editable->display()->objectName(), QStringLiteral("MgInlineEditable"));
  EXPECT_EQ(f.editable->field()->objectName(), QStringLiteral("MgInlineEditable campo"));
  // Only presence is checked, which leaves the wording of the hint free to change.
  EXPECT_FALSE(f.editable->display()->accessibleDescription().isEmpty());
  EXPECT_EQ(f.editable->display()->cursor().shape(), Qt::IBeamCursor);
}

}  // namespace
