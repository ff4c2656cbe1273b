/*
 * Drives a toast controller against a 900 by 600 window and a hand-advanced clock, then checks the
 * list, the overlay layer and the cards that result. Each test builds its own fixture, shows
 * toasts through the controller and reads the outcome back from the toast list and from the stack,
 * which is reached through the controller's overlay entry. The list can be compared right after a
 * call, but a removed layer is deleted only once settle() has run.
 */
#include "app/kit/mg/button.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/toast_card.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/mg/toast_stack.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"

#include <QApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Keeps the list's own order, oldest toast first, so one comparison checks both which toasts
// remain and how they are ordered.
std::vector<int> idsOf(const MgToastController& controller) {
  std::vector<int> ids;
  for (const MgToast& toast : *controller.toasts()) ids.push_back(toast.id);
  return ids;
}

// Member order matters: the scheduler uses the clock and the controller uses the scheduler, so
// each is declared after what it needs. The controller is also destroyed before the window that
// the toast layer is parented to.
struct ToastFixture {
  vellora::core::ManualClock clock;
  ManualTimerScheduler timers{clock};
  QWidget window;
  QWidget* content = new QWidget(&window);
  MgToastController controller{timers};

  ToastFixture() {
    window.resize(900, 600);
    content->setGeometry(0, 0, 900, 600);
    window.show();
  }
  // Null when no layer is up, since qobject_cast passes null through. Looked up afresh on each
  // call because the layer is replaced after the list empties or the window root changes.
  MgToastStack* stack() const { return qobject_cast<MgToastStack*>(controller.overlayEntry()); }
  MgToastCard* card(int id) const { return stack() ? stack()->card(id) : nullptr; }
  // The second call is needed because processEvents() does not deliver deferred deletions posted
  // outside a running event loop, so a finished layer would still exist.
  void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// Sends the event straight to the widget, so the real pointer position plays no part. sendEvent()
// returns after delivery, so its effect can be checked on the next line.
void hover(QWidget* widget, bool inside) {
  if (inside) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &event);
  } else {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
  }
}

TEST(MgToastTest, KeepsTheNewestThreeInOneCornerLayerAndDropsTheOldestSilently) {
  ToastFixture f;
  int firstActions = 0;
  int changes = 0;
  QObject::connect(&f.controller, &MgToastController::toastsChanged, [&] { ++changes; });
  // Gets id 0 and is pushed out by the fourth show. It alone has an action, so the counter shows
  // whether being dropped runs it.
  f.controller.show(f.content, QStringLiteral("zero"), MgToastKind::info, [&] { ++firstActions; });
  for (const char* text : {"one", "two", "three"}) {
    f.controller.show(f.content, QString::fromLatin1(text), MgToastKind::success);
  }
  f.settle();
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{1, 2, 3}));
  // One change per show: the dropped toast caused no dismissal and ran nothing.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(firstActions, 0);
  EXPECT_EQ(f.card(0), nullptr);

  // One free layer on the window root; cards oldest on top, 8 apart, 16 from the corner.
  ASSERT_NE(f.stack(), nullptr);
  EXPECT_EQ(f.stack()->kind(), OverlayLayer::Kind::free);
  EXPECT_EQ(f.stack()->parentWidget(), &f.window);
  EXPECT_EQ(f.controller.overlay(), OverlayHost::of(&f.window));
  // Card geometry is relative to the stack, so it is shifted by the stack's position to give
  // window coordinates.
  const QRect top = f.card(1)->geometry().translated(f.stack()->pos());
  const QRect middle = f.card(2)->geometry().translated(f.stack()->pos());
  const QRect bottom = f.card(3)->geometry().translated(f.stack()->pos());
  EXPECT_EQ(bottom.width(), 360);
  // QRect::right() and bottom() name the last pixel inside, hence the + 1: the outer edges must
  // land on 884 and 584.
  EXPECT_EQ(bottom.right() + 1, 900 - 16);
  EXPECT_EQ(bottom.bottom() + 1, 600 - 16);
  EXPECT_EQ(middle.bottom() + 1 + 8, bottom.top());
  EXPECT_EQ(top.bottom() + 1 + 8, middle.top());
  // Only a toast with an action gets the action button.
  EXPECT_EQ(f.card(3)->actionButton(), nullptr);
}

TEST(MgToastTest, IdsGoOnAfterEmptyingAndTheNextShowInsertsANewLayer) {
  ToastFixture f;
  f.controller.show(f.content, QStringLiteral("a"));
  f.controller.show(f.content, QStringLiteral("b"));
  // QPointer becomes null on deletion, which separates the two stages below: finished as soon as
  // the last toast goes, deleted only after settle().
  QPointer<OverlayLayer> first = f.controller.overlayEntry();
  f.controller.dismiss(0);
  EXPECT_EQ(f.controller.overlayEntry(), first.data());
  f.controller.dismiss(1);
  EXPECT_EQ(f.controller.overlayEntry(), nullptr);
  EXPECT_TRUE(first->isFinished());
  f.settle();
  EXPECT_TRUE(first.isNull());
  // Dismissing an unknown id on an empty list is harmless.
  f.controller.dismiss(7);
  EXPECT_TRUE(f.controller.toasts()->empty());

  f.controller.show(f.content, QStringLiteral("c"));
  // Ids 0 and 1 were used before the list emptied, so the counter carries on at 2.
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{2}));
  ASSERT_NE(f.stack(), nullptr);
  EXPECT_TRUE(f.stack()->isVisible());
  EXPECT_NE(f.card(2), nullptr);

  // clear() with nothing on screen leaves the list empty and no layer.
  f.controller.clear();
  f.controller.clear();
  EXPECT_TRUE(f.controller.toasts()->empty());
  EXPECT_EQ(f.controller.overlayEntry(), nullptr);
}

TEST(MgToastTest, AHoveredCardStaysAndLeavesFiveSecondsAfterThePointer) {
  ToastFixture f;
  f.controller.show(f.content, QStringLiteral("rests"));
  f.timers.advanceMs(1000);
  // Entering drops the timer rather than pausing it. The 1000 ms already spent do not count later.
  hover(f.card(0), true);
  EXPECT_FALSE(f.card(0)->hasTimer());
  f.controller.show(f.content, QStringLiteral("new"));
  f.timers.advanceMs(5000);
  // The new card went after its own 5 s; the resting one keeps no timer.
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{0}));
  f.timers.advanceMs(60000);
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{0}));

  hover(f.card(0), false);
  // Brackets the deadline: a paused timer would have had 4000 ms left and would have removed the
  // card before this first check.
  f.timers.advanceMs(4999);
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{0}));
  f.timers.advanceMs(1);
  EXPECT_TRUE(f.controller.toasts()->empty());
  EXPECT_EQ(f.controller.overlayEntry(), nullptr);
  f.settle();
}

TEST(MgToastTest, TheActionRunsThenRemovesOnlyItsToastAndCloseDismisses) {
  ToastFixture f;
  std::vector<QString> order;
  f.controller.show(f.content, QStringLiteral("a"));
  f.controller.show(f.content, QStringLiteral("moved"), MgToastKind::info, [&] {
    order.push_back(QStringLiteral("action:") + QString::number(f.controller.toasts()->size()));
  });
  f.controller.show(f.content, QStringLiteral("c"), MgToastKind::error);
  ASSERT_NE(f.card(1)->actionButton(), nullptr);
  EXPECT_EQ(f.card(1)->actionButton()->label(), QStringLiteral("Undo"));
  // The press goes through the accessibility path, without pointer events. No settle() follows, so
  // the list must change within the press itself.
  f.card(1)->actionButton()->accessibilityPress();
  // The action ran while its toast was still listed, then the toast went.
  EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("action:3")}));
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{0, 2}));

  EXPECT_EQ(f.card(2)->closeButton()->semanticsLabel(), QStringLiteral("Dismiss"));
  f.card(2)->closeButton()->accessibilityPress();
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{0}));
  f.settle();
}

TEST(MgToastTest, AToastFromADialogSitsInTheRootHostWithTheDialogsTheme) {
  ToastFixture f;
  // The window and the dialog get different palettes, so the card's palette tells which of the two
  // it was taken from.
  const QfPalette& light = themeVariantPalettes().at(QfThemeVariant::ocean);
  const QfPalette& dark = themeVariantPalettes().at(QfThemeVariant::forest);
  QfThemeScope::install(&f.window, buildAppTheme(QfBrightness::light, light));
  auto* dialog = new OverlayLayer(OverlayLayer::Kind::route, f.content);
  dialog->setModalBarrier(true);
  auto* inside = new QWidget(dialog);
  QfThemeScope::install(inside, buildAppTheme(QfBrightness::dark, dark));
  OverlayHost::forWidget(f.content)->insert(dialog);

  f.controller.show(inside, QStringLiteral("from the dialog"));
  ASSERT_NE(f.stack(), nullptr);
  EXPECT_EQ(f.stack()->parentWidget(), &f.window);
  EXPECT_EQ(QfPalette::of(f.card(0)), dark);
  // Above the dialog: free layers stay over every route.
  const auto layers = OverlayHost::of(&f.window)->layers();
  EXPECT_EQ(layers.back(), f.stack());

  // A new window root (the app rebuilt): the next show moves the stack there.
  QPointer<OverlayLayer> old = f.controller.overlayEntry();
  QWidget other;
  other.resize(500, 400);
  other.show();
  f.controller.show(&other, QStringLiteral("elsewhere"));
  // Either state will do: the old layer must have ended, but when it is deleted is left open.
  EXPECT_TRUE(old.isNull() || old->isFinished());
  ASSERT_NE(f.stack(), nullptr);
  EXPECT_EQ(f.stack()->parentWidget(), &other);
  // Toast 0 moves along with the new one and gets a card in the new stack.
  EXPECT_EQ(idsOf(f.controller), (std::vector<int>{0, 1}));
  EXPECT_NE(f.card(0), nullptr);
  // Must run while the second window exists: it is declared after the fixture, so it is destroyed
  // before the controller.
  f.controller.clear();
  f.settle();
}

}  // namespace
