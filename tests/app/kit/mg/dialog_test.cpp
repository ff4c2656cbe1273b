/*
 * Runs whole dialogs in a shown and active window: a test opens one, sends keys or clicks, lets
 * the event loop turn and then looks at the answer and at what is still open. The functions that
 * ask a question return a coroutine task, and answerInto() stores its result in an optional that
 * stays empty while the dialog waits. DialogFixture owns the window, finds the topmost dialog and
 * finishes those left open when the test ends. That late finish can still write an answer, so an
 * optional has to be declared before the fixture.
 */
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/about_dialog.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/unsaved_changes_dialog.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// A QCoro task starts running at once, so the dialog is already open when this returns, and the
// coroutine goes on after the returned task is dropped. The inner task is taken by value to live
// in the coroutine's frame; the answer is a reference and must outlive the dialog.
template <typename T>
QCoro::Task<> answerInto(QCoro::Task<T> task, std::optional<T>& answer) {
  answer = co_await task;
}

struct DialogFixture {
  QWidget window;
  explicit DialogFixture(QSize size = {900, 600}) {
    window.resize(size);
    OverlayHost::install(&window);
    window.show();
    // QApplication::focusWidget() is null without an active window, and the key tests send their
    // events to that widget.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Finishing one dialog can uncover another below it, hence the loop. The events are then run
  // while the window still exists, so that waiting coroutines can resume.
  ~DialogFixture() {
    while (OverlayLayer* top = OverlayHost::of(&window)->topModal()) top->finish();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  MgDialogRoute* top() const {
    return qobject_cast<MgDialogRoute*>(OverlayHost::of(&window)->topModal());
  }
  // Null both when no dialog is open and when the open one is not a D, so callers assert before
  // they use it.
  template <typename D = MgDialog>
  D* dialog() const {
    return top() ? qobject_cast<D*>(top()->dialog()) : nullptr;
  }
};

// Six ways out of the same dialog, two of which confirm. A new window is made for each, so no
// focus or open layer carries over to the next.
TEST(MgDialogTest, ConfirmAnswersTrueOnlyForConfirm) {
  enum class Way { escape, closeButton, barrier, enterOnFrame, enterOnCancel, confirmButton };
  const struct {
    const char* what;
    Way way;
    bool answer;
  } cases[] = {
      {"Escape", Way::escape, false},
      {"close button", Way::closeButton, false},
      {"barrier", Way::barrier, false},
      {"Enter on the frame runs the default", Way::enterOnFrame, true},
      {"Enter on Cancel activates Cancel", Way::enterOnCancel, false},
      {"confirm button", Way::confirmButton, true},
  };
  for (const auto& c : cases) {
    std::optional<bool> answer;  // outlives the fixture, which closes what is still open
    DialogFixture f;
    answerInto(showConfirmDialog(&f.window, QStringLiteral("Delete"), QStringLiteral("Sure?"),
                                 QStringLiteral("Delete item")),
               answer);
    MgDialog* dialog = f.dialog();
    ASSERT_NE(dialog, nullptr) << c.what;
    f.settle();
    EXPECT_TRUE(dialog->hasFocus()) << c.what;  // one turn after opening
    EXPECT_EQ(dialog->width(), 400) << c.what;
    ASSERT_EQ(dialog->buttons().size(), 2u);
    EXPECT_EQ(dialog->buttons()[0]->label(), QStringLiteral("Cancel"));
    EXPECT_TRUE(dialog->buttons()[1]->isDefaultAction());
    switch (c.way) {
      case Way::escape:
        // Sent to the focused widget, as a real key press would be, so the test also covers how
        // the key travels from there to the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
      case Way::closeButton:
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        break;
      case Way::barrier:
        // The route itself is clicked, since it serves as the barrier around the dialog. The point
        // (2, 2) is far outside the 400 px dialog in a 900 px window.
        QTest::mouseClick(f.top(), Qt::LeftButton, {}, QPoint(2, 2));
        break;
      case Way::enterOnFrame:
        QTest::keyClick(dialog, Qt::Key_Return);
        break;
      case Way::enterOnCancel:
        // With focus on Cancel, Enter belongs to that button and not to the default one; otherwise
        // a keyboard user would delete while trying to cancel.
        dialog->buttons()[0]->setFocus();
        QTest::keyClick(dialog->buttons()[0], Qt::Key_Return);
        break;
      case Way::confirmButton:
        QTest::mouseClick(dialog->buttons()[1], Qt::LeftButton);
        break;
    }
    f.settle();
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_EQ(*answer, c.answer) << c.what;
    EXPECT_EQ(f.top(), nullptr) << c.what;
  }
}

TEST(MgDialogTest, EnterInAFieldSubmitsAndADisabledDefaultIgnoresEnter) {
  for (const bool enabled : {true, false}) {
    // The outer optional tells whether the dialog has answered at all, the inner one is the result
    // it gave.
    std::optional<std::optional<bool>> answer;
    DialogFixture f;
    // The field goes into the dialog as its content; QPointer turns null if it is deleted along
    // with it.
    QPointer<QLineEdit> field;
    answerInto(showMgDialog<bool>(
                   &f.window,
                   [&](MgDialogRoute& route) -> QWidget* {
                     field = new QLineEdit;
                     MgDialog::Config config;
                     config.title = QStringLiteral("Rename");
                     config.content = field;
                     // An empty function makes an action disabled, and the trailing true marks it
                     // as the default. The second round therefore has a default button that Enter
                     // must not run.
                     config.actions = {
                         {QStringLiteral("Cancel"), mgCancelAction(route)},
                         {QStringLiteral("Rename"),
                          enabled ? mgConfirmAction(route) : std::function<void()>(),
                          MgButtonKind::primary, true},
                     };
                     return new MgDialog(std::move(config), route);
                   },
                   QfColor{}),
               answer);
    f.settle();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    f.settle();
    if (enabled) {
      EXPECT_EQ(answer, std::optional<std::optional<bool>>(true));
    } else {
      EXPECT_FALSE(answer.has_value());
    }
    // The dialog must stay open in the disabled case; closing without an answer would lose what
    // was typed.
    EXPECT_EQ(f.top() == nullptr, enabled);
  }
}

TEST(MgDialogTest, WidthFollowsTheWindowAndTabSkipsFrameAndCloseButton) {
  const struct {
    int window;
    int maxWidth;
    // The narrow window sets an upper bound only, 500 less 24 px on both sides. At 1280 there is
    // room for the full medium width, so that one must match.
    bool exact;
  } cases[] = {{500, 452, false}, {1280, 560, true}};
  for (const auto& c : cases) {
    DialogFixture f(QSize(c.window, 700));
    openMgDialog(
        &f.window,
        [](MgDialogRoute& route) -> QWidget* {
          MgDialog::Config config;
          config.title = QStringLiteral("Title");
          config.message = QStringLiteral("Text");
          config.size = MgDialogSize::medium;
          config.actions = {{QStringLiteral("One"), [] {}}, {QStringLiteral("Two"), [] {}}};
          return new MgDialog(std::move(config), route);
        },
        QfColor{});
    f.settle();
    MgDialog* dialog = f.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), c.maxWidth) << c.window;
    if (c.exact) {
      EXPECT_EQ(dialog->width(), c.maxWidth) << c.window;
    }
    EXPECT_EQ(dialog->closeButton()->objectName(), QStringLiteral("MgDialog fechar"));
    ASSERT_TRUE(dialog->hasFocus());
    // Tab from the frame goes to the actions and around them, never to the frame or close.
    for (int i = 0; i < 4; ++i) {
      // Focus moves with each Tab, so the target is looked up again. Four steps over two buttons
      // also cover the jump from the last one back to the first.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focused = QApplication::focusWidget();
      EXPECT_TRUE(focused == dialog->buttons()[0] || focused == dialog->buttons()[1])
          << c.window << " step " << i << " "
          << (focused ? focused->objectName().toStdString() : "none");
    }
  }
}

TEST(MgDialogTest, TallContentScrollsInsideTheWindow) {
  DialogFixture f(QSize(800, 300));
  openMgDialog(
      &f.window,
      [](MgDialogRoute& route) -> QWidget* {
        auto* tall = new QWidget;
        // A minimum height, so that layout cannot squeeze the content to fit and the body has to
        // scroll.
        tall->setMinimumHeight(900);
        MgDialog::Config config;
        config.title = QStringLiteral("Licences");
        config.content = tall;
        config.actions = {{QStringLiteral("OK"), [] {}}};
        return new MgDialog(std::move(config), route);
      },
      QfColor{});
  f.settle();
  MgDialog* dialog = f.dialog();
  // 24 px stay free above and below, which leaves 252 of the 300 px.
  EXPECT_EQ(dialog->height(), 300 - 48);
  EXPECT_EQ(dialog->y(), 24);
  // The actions stay at the bottom; the body takes what is left.
  EXPECT_EQ(dialog->buttons()[0]->mapTo(dialog, QPoint(0, dialog->buttons()[0]->height())).y(),
            dialog->height() - 16);
  EXPECT_LT(dialog->body()->height(), 900);
}

TEST(MgDialogTest, TwoOpensInOneTurnShowOneAndCountsReturnToZero) {
  DialogFixture f;
  auto build = [](MgDialogRoute& route) -> QWidget* {
    MgDialog::Config config;
    config.title = QStringLiteral("Sign in");
    return new MgDialog(std::move(config), route);
  };
  // This counter is shared beyond the test, so it has to be back at zero when the test ends.
  MgDialogCount& signIn = signInDialogCount();
  std::vector<int> modalCounts;
  QObject::connect(&modalDialogCount(), &MgDialogCount::countChanged, &f.window,
                   [&](int count) { modalCounts.push_back(count); });
  MgDialogRoute* first = openMgDialog(&f.window, build, QfColor{}, false, &signIn);
  // The counter passed in is what refuses this one: it already holds an open dialog, so the caller
  // gets null and has to expect that.
  MgDialogRoute* second = openMgDialog(&f.window, build, QfColor{}, false, &signIn);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  // The count changes at once, which is what stops a second open in the same turn, while isOpen()
  // catches up a turn later.
  EXPECT_EQ(signIn.count(), 1);
  EXPECT_EQ(modalDialogCount().count(), 1);
  EXPECT_FALSE(signIn.isOpen());  // follows one turn later
  f.settle();
  EXPECT_TRUE(signIn.isOpen());
  // Not dismissible: the barrier is inert, Escape still closes.
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(first->isFinished());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(first->isFinished());
  EXPECT_EQ(signIn.count(), 0);
  EXPECT_EQ(modalDialogCount().count(), 0);
  f.settle();
  EXPECT_FALSE(signIn.isOpen());
  // One step up and one down: the refused open must not send a signal.
  EXPECT_EQ(modalCounts, (std::vector<int>{1, 0}));
}

// The dialog's parent is the window, not the widget it was opened from, so looking up the parents
// would find the light theme. The dark one must be taken from the opener and carried over.
TEST(MgDialogTest, ADialogTakesTheThemeOfWhereItWasOpened) {
  std::optional<bool> answer;
  DialogFixture f;
  const QfPalette& light = themeVariantPalettes().at(QfThemeVariant::ocean);
  const QfPalette& dark = themeVariantPalettes().at(QfThemeVariant::forest);
  QfThemeScope::install(&f.window, buildAppTheme(QfBrightness::light, light));
  auto* inside = new QWidget(&f.window);
  QfThemeScope::install(inside, buildAppTheme(QfBrightness::dark, dark));
  answerInto(showConfirmDialog(inside, QStringLiteral("OK"), QStringLiteral("Text"),
                               QStringLiteral("Title")),
             answer);
  ASSERT_NE(f.dialog(), nullptr);
  EXPECT_EQ(f.top()->parentWidget(), &f.window);
  EXPECT_EQ(QfPalette::of(f.dialog()->buttons()[0]), dark);
}

TEST(MgDialogTest, UnsavedChangesKeepsEditingOnEnterAndDiscardsOnlyByItsButton) {
  for (const bool discard : {false, true}) {
    std::optional<bool> answer;
    DialogFixture f;
    answerInto(MgUnsavedChangesDialog::ask(&f.window), answer);
    f.settle();
    MgDialog* dialog = f.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Leave without saving?"));
    ASSERT_EQ(dialog->buttons().size(), 2u);
    EXPECT_EQ(dialog->buttons()[0]->label(), QStringLiteral("Leave Without Saving"));
    EXPECT_FALSE(dialog->buttons()[0]->isDefaultAction());
    if (discard) {
      QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
    } else {
      // The Enter key of the number pad, which Qt reports as a different key from Key_Return; both
      // must run the default, here the one that stays.
      QTest::keyClick(dialog, Qt::Key_Enter, Qt::KeypadModifier);
    }
    f.settle();
    // True means leave. An empty optional equals neither value, so this also fails if the dialog
    // has not answered.
    EXPECT_EQ(answer, discard) << discard;
  }
}

TEST(MgDialogTest, ChoiceAnswersTheChosenValueAndAboutClosesOnEnter) {
  std::optional<std::optional<int>> choice;
  DialogFixture f;
  // A choice without a value is shown disabled, as "Later" is, and so cannot be picked.
  answerInto(showChoiceDialog<int>(&f.window,
                                   {{QStringLiteral("Later"), std::nullopt},
                                    {QStringLiteral("Two"), 2},
                                    {QStringLiteral("Three"), 3, MgButtonKind::primary, true}},
                                   QStringLiteral("Pick")),
             choice);
  f.settle();
  ASSERT_NE(f.dialog(), nullptr);
  EXPECT_TRUE(f.dialog()->buttons()[0]->states() & MgState::disabled);
  QTest::mouseClick(f.dialog()->buttons()[1], Qt::LeftButton);
  f.settle();
  EXPECT_EQ(choice, std::optional<std::optional<int>>(2));

  int linkPresses = 0;
  openMgDialog(
      &f.window,
      [&](MgDialogRoute& route) -> QWidget* {
        MgAboutDialog::Config config;
        config.version = QStringLiteral("Version 1.2.0");
        config.description = QStringLiteral("Photos and videos");
        config.legal = QStringLiteral("© Vellora");
        config.links = {{QStringLiteral("Licences"), [&] { ++linkPresses; }}};
        return new MgAboutDialog(std::move(config), route);
      },
      QfColor{});
  f.settle();
  // The builder returned an MgAboutDialog, so the type is named here; the default would look for
  // an MgDialog.
  auto* about = f.dialog<MgAboutDialog>();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->width(), 400);
  EXPECT_TRUE(about->hasFocus());
  EXPECT_TRUE(about->closeButton()->isDefaultAction());
  // Enter on a link runs the link, not the close.
  about->linkButtons()[0]->setFocus();
  QTest::keyClick(about->linkButtons()[0], Qt::Key_Return);
  EXPECT_EQ(linkPresses, 1);
  QTest::keyClick(about, Qt::Key_Return);  // still on the link: the link's key
  ASSERT_NE(f.top(), nullptr);
  // Enter reaches the default close button only when focus is on the frame, so focus is taken off
  // the link first.
  about->setFocus();
  QTest::keyClick(about, Qt::Key_Return);
  f.settle();
  EXPECT_EQ(f.top(), nullptr);
}

}  // namespace
