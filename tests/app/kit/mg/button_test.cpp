/*
 * Checks how a button picks its colours, when it reacts, how large it asks to be and how its fill
 * moves between states. The colour rules are tested through a static function that needs no
 * widget; the other button tests use real widgets and sent events. The motion helpers behind the
 * animation are tested at the end. Reduced motion is a process-wide switch, so each test that
 * turns it on turns it off again.
 */
#include "app/kit/mg/button.h"

#include "app/kit/qf/motion.h"
#include "tests/support/async.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

TEST(MgButtonTest, LookFollowsKindStatesAndDefaultAction) {
  const QfPalette& p = QfPalette::standardLight();
  const QfColor none{};
  const MgStates idle;
  // Disabled comes first: it drops the overlay, even when hovered, and greys the label. The text
  // kind alone keeps its empty fill then. A default action turns a secondary button into a primary
  // one. Pressed wins over hovered instead of adding to it, so a primary button with both states
  // gets an overlay of 0.16, not 0.08 or 0.24.
  const struct {
    const char* what;
    MgButtonKind kind;
    bool defaultAction;
    MgStates states;
    QfColor fill;
    std::optional<QfColor> overlay;
    QfColor label;
  } cases[] = {
      {"primary", MgButtonKind::primary, false, idle, p.accent(), {}, p.onAccent()},
      {"secondary", MgButtonKind::secondary, false, idle, p.secondaryButtonFill(), {}, p.text()},
      {"text", MgButtonKind::text, false, idle, none, {}, p.text()},
      {"default action drawn as primary",
       MgButtonKind::secondary,
       true,
       idle,
       p.accent(),
       {},
       p.onAccent()},
      {"disabled text kind has no fill",
       MgButtonKind::text,
       false,
       MgState::disabled,
       none,
       {},
       p.secondaryText()},
      {"disabled secondary",
       MgButtonKind::secondary,
       false,
       MgState::disabled,
       p.hoverFill(),
       {},
       p.secondaryText()},
      {"disabled ignores hover",
       MgButtonKind::primary,
       false,
       MgState::disabled | MgState::hovered,
       p.hoverFill(),
       {},
       p.secondaryText()},
      {"hovered primary", MgButtonKind::primary, false, MgState::hovered, p.accent(),
       p.onAccent().withAlpha(0.08), p.onAccent()},
      {"pressed primary", MgButtonKind::primary, false, MgState::hovered | MgState::pressed,
       p.accent(), p.onAccent().withAlpha(0.16), p.onAccent()},
      {"hovered secondary", MgButtonKind::secondary, false, MgState::hovered,
       p.secondaryButtonFill(), p.text().withAlpha(0.06), p.text()},
      {"pressed text", MgButtonKind::text, false, MgState::pressed, none, p.text().withAlpha(0.1),
       p.text()},
  };
  for (const auto& c : cases) {
    const MgButtonLook look = MgButton::lookFor(p, c.kind, c.defaultAction, c.states);
    EXPECT_EQ(look, (MgButtonLook{c.fill, c.overlay, c.label})) << c.what;
  }
  // Over transparent, the shown fill is the overlay itself.
  EXPECT_EQ(MgButton::lookFor(p, MgButtonKind::text, false, MgState::pressed).shownFill(),
            p.text().withAlpha(0.1));
}

TEST(MgButtonTest, DisabledButtonIgnoresClickAndEnter) {
  QWidget window;
  int presses = 0;
  auto* enabled = new MgButton(
      QStringLiteral("Save"), [&] { ++presses; }, MgButtonKind::primary, &window);
  // A null handler is what disables a button; there is no separate flag here.
  auto* disabled = new MgButton(QStringLiteral("Save"), nullptr, MgButtonKind::primary, &window);
  disabled->move(0, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(enabled, Qt::LeftButton);
  EXPECT_EQ(presses, 1);

  disabled->setFocus();
  QTest::mouseClick(disabled, Qt::LeftButton);
  QTest::keyClick(disabled, Qt::Key_Return);
  // Still 1 from the enabled button, so neither the mouse nor Return had any effect on the
  // disabled one.
  EXPECT_EQ(presses, 1);
  // The primary kind has lost its accent fill, as in the table above.
  EXPECT_EQ(disabled->look().fill, QfPalette::standardLight().hoverFill());
  EXPECT_EQ(disabled->look().label, QfPalette::standardLight().secondaryText());

  // Taking the handler away disables a button that had one.
  enabled->setOnPress(nullptr);
  QTest::mouseClick(enabled, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST(MgButtonTest, SizeIsAtLeast64By32) {
  // A short label is widened to the minimum of 64, while the height stays 32 for each button here.
  MgButton small(QStringLiteral("OK"), [] {});
  EXPECT_EQ(small.sizeHint(), QSize(64, 32));
  MgButton wide(QStringLiteral("Choose the download folder"), [] {});
  EXPECT_GT(wide.sizeHint().width(), 64);
  EXPECT_EQ(wide.sizeHint().height(), 32);
  // The same long label as before, so the difference in width is the icon's alone. With a label as
  // short as "OK" the minimum width could hide part of the added 22 px.
  MgButton withIcon(QStringLiteral("Choose the download folder"), [] {});
  withIcon.setLeadingIcon(QfIcons::folder);
  EXPECT_EQ(withIcon.sizeHint().width(), wide.sizeHint().width() + 16 + 6);
}

TEST(MgButtonTest, FillAnimatesOver120MsUnlessMotionIsReduced) {
  const QfPalette& p = QfPalette::standardLight();
  const QfColor idle = p.secondaryButtonFill();
  // The final colour is the translucent overlay blended onto the resting fill, which is what
  // paintedFill reports once the animation is over.
  const QfColor hovered = alphaBlend(p.text().withAlpha(0.06), idle);

  // Away from the window's corner, where a pointer left by other tests may rest.
  QWidget window;
  window.resize(400, 400);
  // Declared after its parent window, so it is destroyed first and the window does not delete a
  // stack object.
  MgButton button(
      QStringLiteral("Next"), [] {}, MgButtonKind::secondary, &window);
  button.move(200, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(button.paintedFill(), idle);
  button.setPreviewStates(MgState::hovered);
  // Read at once, before the event loop has run: the fill must not have jumped to its end value.
  EXPECT_NE(button.paintedFill(), hovered);
  // The 2000 ms are only an upper limit for slow machines; the wait ends as soon as the colours
  // match.
  EXPECT_TRUE(vellora::testing::spinUntil([&] { return button.paintedFill() == hovered; }, 2000));
  button.setPreviewStates({});
  EXPECT_TRUE(vellora::testing::spinUntil([&] { return button.paintedFill() == idle; }, 2000));

  QfMotion::setPlatformReduceMotion(true);
  button.setPreviewStates(MgState::hovered);
  // With motion reduced the new fill is there without any turn of the event loop.
  EXPECT_EQ(button.paintedFill(), hovered);
  button.setPreviewStates({});
  EXPECT_EQ(button.paintedFill(), idle);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(QfMotionTest, DurationIsZeroWhenMotionIsReduced) {
  QWidget widget;
  EXPECT_FALSE(QfMotion::reduceMotionOf(&widget));
  EXPECT_EQ(QfMotion::duration(&widget, 120), 120);
  QfMotion::setPlatformReduceMotion(true);
  EXPECT_TRUE(QfMotion::reduceMotionOf(&widget));
  EXPECT_EQ(QfMotion::duration(&widget, 120), 0);
  QfMotion::setPlatformReduceMotion(false);
  // With the switch off again the duration comes back unchanged.
  EXPECT_EQ(QfMotion::duration(&widget, 200, false), 200);
}

TEST(QfMotionTest, ScaleOpacityMultipliesAlpha) {
  // Alpha 0x80 is 128/255, about 0.502, so half opacity gives about 0.251 while red stays at 1.0.
  const QfColor c = QfColor::fromArgb32(0x80FF0000);
  EXPECT_EQ(scaleOpacity(c, 1), c);
  EXPECT_DOUBLE_EQ(scaleOpacity(c, 0.5).a, c.a * 0.5);
  EXPECT_EQ(scaleOpacity(c, 0.5).r, 1.0);
  EXPECT_EQ(scaleOpacity(c, 0).a, 0.0);
}

}  // namespace
