// The delete-backup dialog in a shown window: focus and hint, the gaps of its body, the
// trimmed case-blind match, the mismatch error that typing clears, and delete and Enter only
// with text; pictures light and dark.

#include "app/views/settings/delete_backup_dialog.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "tests/app/views/albums/album_test_window.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::views;

namespace {

const QString kSummary = QStringLiteral(
    "Delete 1,204 items and 3.4 GB from the cloud? Photos and videos on this computer won't "
    "change; those only in the cloud will be gone. This can't be undone.");

// Opens the dialog over the test window and keeps its answer in closedWith, which stays empty for
// as long as the dialog is open. The tests read that emptiness as "not closed yet".
struct DeleteBackupFixture : views::testing::EnglishWindow {
  std::optional<bool> closedWith;
  void open(QString confirm) {
    // The lambda captures nothing and takes the task and the target as parameters, because a
    // coroutine copies its parameters into its frame but reaches captures through the closure, and
    // this closure is gone when the statement ends. The target is a reference into the fixture, so
    // the fixture has to outlive the open dialog.
    [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
      into = co_await task;
    }(showDeleteBackupDialog(&window, kSummary, std::move(confirm)), closedWith);
    settle();
  }
  DeleteBackupDialog* body() const { return window.findChild<DeleteBackupDialog*>(); }
  kit::MgTextField* field() const {
    return window.findChild<kit::MgTextField*>("backup-delete-email");
  }
  QLineEdit* edit() const { return field()->lineEdit(); }
  kit::MgButton* deleteButton() const { return body()->deleteButton(); }
  void type(const QString& text) {
    QTest::keyClicks(edit(), text);
    settle();
  }
  // Goes through key events as a user would, so the dialog sees the text change. type() appends to
  // what is there, so a test that wants fresh text calls this first.
  void clear() {
    edit()->selectAll();
    QTest::keyClick(edit(), Qt::Key_Backspace);
    settle();
  }
};

TEST(DeleteBackupDialogTest, MatchesTrimmedAndCaseBlind) {
  struct Case {
    const char* typed;
    bool matches;
  };
  const Case cases[] = {{" Foo@Example.COM ", true},
                        {"foo@example.com", true},
                        {"foo@example.co", false},
                        {"bar@example.com", false},
                        {"   ", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteBackupDialog::matches(c.typed, "foo@example.com"), c.matches) << c.typed;
  }
}

TEST(DeleteBackupDialogTest, FocusHintAndGaps) {
  DeleteBackupFixture f;
  f.open("foo@example.com");
  ASSERT_NE(f.field(), nullptr);
  // Focus arrives through the event loop, so this waits for it instead of checking once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.edit()->hasFocus(); }));
  EXPECT_EQ(f.edit()->placeholderText(), "foo@example.com");
  EXPECT_EQ(f.field()->accessibleName(), f.texts()->typeAccountEmailToConfirm());
  auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&f.window)->topModal());
  auto* dialog = qobject_cast<kit::MgDialog*>(route->dialog());
  EXPECT_EQ(dialog->titleLabel()->text(), f.texts()->deleteBackupTitle());
  ASSERT_EQ(dialog->buttons().size(), 2u);
  EXPECT_EQ(dialog->buttons().front()->objectName().isEmpty(), true);

  const QList<QWidget*> texts =
      f.body()->findChildren<QWidget*>("backup-delete-text", Qt::FindDirectChildrenOnly);
  ASSERT_EQ(texts.size(), 2);
  // QRect::bottom() is top + height - 1, hence the extra 1: a text at top 0 with height 40 has
  // bottom 39, and a next one at top 52 gives 52 - 39 - 1 = 12.
  EXPECT_EQ(texts[1]->geometry().top() - texts[0]->geometry().bottom() - 1, 12);
  EXPECT_EQ(f.field()->geometry().top() - texts[1]->geometry().bottom() - 1, 8);
  EXPECT_GT(texts[0]->height(), texts[1]->height()) << "the summary wraps";
}

TEST(DeleteBackupDialogTest, SpacesOnlyLeaveDeleteOffAndReturnDoesNothing) {
  DeleteBackupFixture f;
  f.open("foo@example.com");
  EXPECT_FALSE(f.deleteButton()->hasPress());
  f.type("   ");
  EXPECT_FALSE(f.deleteButton()->hasPress());
  // Return goes to the line edit and not to the button, so the keyboard path needs its own guard
  // against blank text.
  QTest::keyClick(f.edit(), Qt::Key_Return);
  f.settle();
  EXPECT_FALSE(f.closedWith.has_value());
  EXPECT_FALSE(f.body()->mismatch()) << "nothing was checked";
}

TEST(DeleteBackupDialogTest, AMismatchStaysOpenUntilTypingAndTheRightAddressConfirms) {
  DeleteBackupFixture f;
  f.open("foo@example.com");
  f.type("bar@example.com");
  // Any text that isn't blank turns the button on, even a wrong address; the comparison runs when
  // it is pressed.
  ASSERT_TRUE(f.deleteButton()->hasPress());
  QTest::mouseClick(f.deleteButton(), Qt::LeftButton);
  f.settle();
  EXPECT_FALSE(f.closedWith.has_value());
  EXPECT_TRUE(f.body()->mismatch());
  EXPECT_EQ(f.field()->error(), f.texts()->deleteBackupEmailMismatch());
  // The dialog grows for the error line instead of scrolling it away.
  auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&f.window)->topModal());
  auto* dialog = qobject_cast<kit::MgDialog*>(route->dialog());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->body()->verticalScrollBar()->isVisible(); }));
  EXPECT_EQ(f.body()->width(), dialog->width() - 48);

  f.type("x");
  EXPECT_FALSE(f.body()->mismatch());
  EXPECT_FALSE(f.field()->error().has_value());

  f.clear();
  f.type(" Foo@Example.COM ");
  QTest::keyClick(f.edit(), Qt::Key_Return);
  // closedWith is filled when the awaiting coroutine resumes, which may come after the key event
  // has returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.closedWith.has_value(); }));
  EXPECT_EQ(f.closedWith, true);
}

TEST(DeleteBackupDialogTest, KeepAnswersFalse) {
  DeleteBackupFixture f;
  f.open("foo@example.com");
  // With the right address typed Delete would go through, so the false below can come only from
  // the button that is clicked.
  f.type("foo@example.com");
  auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&f.window)->topModal());
  QTest::mouseClick(qobject_cast<kit::MgDialog*>(route->dialog())->buttons().front(),
                    Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.closedWith.has_value(); }));
  EXPECT_EQ(f.closedWith, false);
}

// Pictures to look at: the dialog with a mismatch, light and dark.
TEST(DeleteBackupDialogTest, GrabsLightAndDark) {
  const QString grabs = qEnvironmentVariable("VELLORA_GRAB_DIR");
  if (grabs.isEmpty()) GTEST_SKIP() << "VELLORA_GRAB_DIR not set";
  QDir().mkpath(grabs);
  for (bool dark : {false, true}) {
    const kit::QfPalette& palette =
        dark ? kit::QfPalette::standardDark() : kit::QfPalette::standardLight();
    // A new fixture for each brightness, with theme and background set before open(), so the
    // dialog is built under them and nothing carries over from the light round.
    DeleteBackupFixture f;
    kit::QfThemeScope::install(
        &f.window,
        kit::buildAppTheme(dark ? kit::QfBrightness::dark : kit::QfBrightness::light, palette));
    f.window.setAutoFillBackground(true);
    QPalette background = f.window.palette();
    background.setColor(QPalette::Window, palette.panel().toQColor());
    f.window.setPalette(background);
    f.open("foo@example.com");
    // Two letters are swapped, so Return brings up the mismatch error for the picture.
    f.type("foo@exampel.com");
    QTest::keyClick(f.edit(), Qt::Key_Return);
    // Lets the event loop run so that the layout with the error line is drawn before the grab.
    QTest::qWait(300);
    f.window.grab().save(grabs + "/delete-backup-dialog-" + (dark ? "dark" : "light") + ".png");
  }
}

}  // namespace
