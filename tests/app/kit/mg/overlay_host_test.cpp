/*
 * Drives an overlay host with simulated presses and keys, and reads back which layers have closed,
 * where focus sits and what reached the content below. A HostFixture supplies a shown, active
 * window; a test creates a layer, gives it its barrier, placement or guard, and hands it to the
 * host with insert, or with push when it wants the result. Input goes through real widgets, either
 * by hit testing in clickAt or to the current focus widget, so stacking and focus decide who
 * receives it. Events are pumped before checks on work that may finish later.
 */
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/platform_shortcuts.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "tests/support/async.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// A window root with content (a button and a line edit inside window bindings) and its host.
struct HostFixture {
  QWidget root;
  QPushButton* below = nullptr;
  QLineEdit* field = nullptr;
  OverlayHost* host = nullptr;
  int belowClicks = 0;
  int contentShortcut = 0;

  HostFixture() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    below = new QPushButton(QStringLiteral("below"));
    field = new QLineEdit;
    layout->addWidget(below);
    layout->addWidget(field);
    QObject::connect(below, &QPushButton::clicked, [this] { ++belowClicks; });
    auto bindings = std::make_shared<PlatformShortcutBindings>(
        PlatformShortcutBindings{{PlatformShortcut(Qt::Key_N), QStringLiteral("new")}});
    auto* shortcuts = new MgPlatformShortcuts(
        bindings, {{QStringLiteral("new"), [this] { ++contentShortcut; }}}, content);
    // With no margins the content spans the whole root, so the 400 by 300 set below is also the
    // space that layers compete for.
    auto* rootLayout = new QVBoxLayout(&root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(shortcuts);
    root.resize(400, 300);
    host = OverlayHost::install(&root);
    root.show();
    // Key tests send to QApplication::focusWidget(), which is null unless a window of the
    // application is active. The window is therefore activated before the field takes focus, and
    // the events are pumped so that both have settled.
    QApplication::setActiveWindow(&root);
    field->setFocus();
    QApplication::processEvents();
  }

  // A press where the window would deliver it: to the topmost widget under the point.
  void clickAt(QPoint at) {
    // Clicking the button directly would deliver the press even with a barrier on top. childAt
    // picks what is really uppermost, and mapFrom turns the root point into that widget's own
    // coordinates.
    QWidget* target = root.childAt(at);
    if (!target) target = &root;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&root, at));
  }

  // Builds a route layer opened from the field, but leaves inserting it to the caller, so a test
  // can still change the barrier or add a guard. The two edits give focus somewhere to go; they
  // are created in the order a, b, which is Qt's default tab order, and their object names let
  // tests tell them apart.
  OverlayLayer* modal(bool dismissible) {
    auto* layer = new OverlayLayer(OverlayLayer::Kind::route, field);
    layer->setModalBarrier(true, dismissible);
    auto* panel = new QWidget(layer);
    panel->setGeometry(100, 100, 200, 100);
    auto* a = new QLineEdit(panel);
    auto* b = new QLineEdit(panel);
    a->setObjectName(QStringLiteral("a"));
    b->setObjectName(QStringLiteral("b"));
    b->move(0, 40);
    return layer;
  }
};

TEST(OverlayHostTest, BarrierTakesEveryPressAndClosesOnlyWhenDismissible) {
  for (const bool dismissible : {false, true}) {
    HostFixture f;
    OverlayLayer* layer = f.modal(dismissible);
    f.host->insert(layer);
    f.clickAt(f.below->mapTo(&f.root, f.below->rect().center()));
    // The count stays 0 for the dismissible barrier too: the press that closes the layer is used
    // up and does not go on to the button.
    EXPECT_EQ(f.belowClicks, 0) << dismissible;
    EXPECT_EQ(layer->isFinished(), dismissible);
  }
}

TEST(OverlayHostTest, ABarrierShowsTheThemedContentBelowIt) {
  HostFixture f;
  const QfPalette& palette = QfPalette::standardLight();
  QfThemeScope::install(&f.root, buildAppTheme(QfBrightness::light, palette));
  // A flat button leaves out its bevel, and auto fill then paints the plain palette colour.
  // Together they make the button a solid red patch whose sampled pixel depends on the blending
  // alone.
  f.below->setAutoFillBackground(true);
  QPalette red = f.below->palette();
  red.setColor(QPalette::Button, Qt::red);
  red.setColor(QPalette::Window, Qt::red);
  f.below->setPalette(red);
  f.below->setFlat(true);

  // The layer takes the opener's theme, but must not paint its background over the window.
  OverlayLayer* layer = f.modal(/*dismissible=*/false);
  // Replaces the barrier that modal() set up with one of a known colour. Alpha 0x80 is 128 of 255,
  // so red 255 comes through as 255 * 127 / 255 = 127.
  layer->setModalBarrier(true, false, QfColor::fromArgb32(0x80000000));
  f.host->insert(layer);
  QApplication::processEvents();
  const QImage shot = f.root.grab().toImage();
  // The point (3, 3) lies near the button's corner, away from the centred caption, whose glyphs
  // would spoil the colour.
  const QColor seen = shot.pixelColor(f.below->mapTo(&f.root, QPoint(3, 3)));
  // Red under half black: about (128, 0, 0), where an opaque layer would give a grey.
  EXPECT_GT(seen.red(), 100) << seen.name().toStdString();
  EXPECT_LT(seen.green(), 30) << seen.name().toStdString();
}

TEST(OverlayHostTest, FreeLayerCoversOnlyItsBoxSoOutsidePressesReachBelow) {
  HostFixture f;
  auto* layer = new OverlayLayer(OverlayLayer::Kind::free, f.below);
  // The placement callback gets the size of the host's space. For 400 by 300 it gives x = 400 -
  // 110 = 290 and y = 300 - 60 = 240; at 600 by 500 the same callback gives 490 and 440.
  layer->setPlacement(
      [](const QSize& space) { return QRect(space.width() - 110, space.height() - 60, 100, 50); });
  f.host->insert(layer);
  EXPECT_EQ(layer->geometry(), QRect(290, 240, 100, 50));
  f.clickAt(f.below->mapTo(&f.root, f.below->rect().center()));
  EXPECT_EQ(f.belowClicks, 1);
  // Resizing the root places every layer again.
  f.root.resize(600, 500);
  QApplication::processEvents();
  EXPECT_EQ(layer->geometry(), QRect(490, 440, 100, 50));
}

TEST(OverlayHostTest, TabStaysInTheModal) {
  HostFixture f;
  OverlayLayer* layer = f.modal(true);
  f.host->insert(layer);
  QWidget* a = layer->findChild<QWidget*>(QStringLiteral("a"));
  QWidget* b = layer->findChild<QWidget*>(QStringLiteral("b"));
  // Nothing in the test focuses a; inserting the layer has to move focus there from the field.
  EXPECT_EQ(QApplication::focusWidget(), a);
  QStringList seen;
  // Four presses over two edits wrap round twice and end on a, so the Backtab afterwards has to
  // wrap backwards to reach b.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(seen, (QStringList{"b", "a", "b", "a"}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), b);
  // The content stays enabled underneath.
  EXPECT_TRUE(f.field->isEnabled());
}

TEST(OverlayHostTest, KeysALayerLeavesUnhandledMissTheContentBindings) {
  HostFixture f;
  // Proves first that the binding fires from the content. Without this the unchanged count after
  // the second press could just mean that the shortcut was dead.
  QTest::keyClick(f.field, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(f.contentShortcut, 1);
  OverlayLayer* layer = f.modal(true);
  f.host->insert(layer);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(f.contentShortcut, 1);
}

TEST(OverlayHostTest, FocusComesBackOnCloseAndEscapeGoesToTheTopLayer) {
  HostFixture f;
  OverlayLayer* first = f.modal(true);
  f.host->insert(first);
  auto* menu = new OverlayLayer(OverlayLayer::Kind::free, f.field);
  menu->setPlacement([](const QSize&) { return QRect(10, 10, 50, 50); });
  f.host->insert(menu);
  // Free layers stay above routes, even a route pushed later.
  OverlayLayer* second = f.modal(true);
  f.host->insert(second);
  EXPECT_EQ(f.host->layers(), (std::vector<OverlayLayer*>{first, second, menu}));
  EXPECT_EQ(f.root.childAt(20, 20), menu);

  // Although second was inserted last, the first Escape closes menu: stacking order decides, not
  // the order of insertion.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(menu->isFinished());
  EXPECT_FALSE(second->isFinished());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(second->isFinished());
  // The layers close in the order menu, second, first, which differs from the order they opened
  // in. Focus must still end on the field, their common opener.
  first->finish();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), f.field);
  EXPECT_TRUE(f.host->layers().empty());
}

TEST(OverlayHostTest, CloseGuardDecidesAndTheRouteResultArrives) {
  HostFixture f;
  OverlayLayer* layer = f.modal(true);
  int asked = 0;
  bool allow = false;
  // The guard captures asked and allow by reference. The fixture is declared before them and so
  // destroyed after them, which means no key may reach the guard once the test body has ended.
  layer->setCloseGuard([&](OverlayCloseReason reason) -> QCoro::Task<bool> {
    ++asked;
    EXPECT_EQ(reason, OverlayCloseReason::escape);
    co_return allow;
  });
  auto result = f.host->push(layer);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // The guard is a coroutine, so its answer may come after the key press returns. Pumping events
  // gives a wrongly granted close the chance to show before the checks.
  QApplication::processEvents();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(layer->isFinished());
  // Its own code closes it with a value, past the guard.
  layer->finish(QVariant(42));
  const std::optional<QVariant> value = vellora::testing::await(std::move(result));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->toInt(), 42);
}

TEST(OverlayHostTest, OfAnswersTheOutermostHost) {
  QWidget outer;
  auto* inner = new QWidget(&outer);
  auto* leaf = new QWidget(inner);
  OverlayHost* innerHost = OverlayHost::install(inner);
  EXPECT_EQ(OverlayHost::of(leaf), innerHost);
  // The outer host is installed second, and the answer for the same leaf changes. The lookup
  // therefore goes on past the nearest host and does not keep its earlier answer.
  OverlayHost* outerHost = OverlayHost::install(&outer);
  EXPECT_EQ(OverlayHost::of(leaf), outerHost);
}

}  // namespace
