/*
 * Checks the badge, switch, checkbox, radio, buttons and header bar through their sizes, state
 * readers, accessibility data and a few painted pixels. The switch, checkbox and radio do not
 * change their own value: a press hands the wanted value to the callback, and the test plays the
 * caller by using setValue or setGroupValue. A null callback is what disables a control. Button
 * colours are read by setting preview states, which needs no real pointer.
 */
#include "app/kit/qf/checkbox.h"
#include "app/kit/qf/close_button.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/header_bar.h"
#include "app/kit/qf/icon_button.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/radio.h"
#include "app/kit/qf/switch.h"
#include "tests/support/async.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// The plus appears only strictly above the maximum: 99 of 99 stays 99, while 100 of 99 becomes
// 99+.
TEST(QfCountBadgeTest, ShowsTheMaximumWithAPlusWhenTheCountExceedsIt) {
  const struct {
    qint64 count;
    qint64 maximum;
    const char* text;
  } cases[] = {
      {120, 99, "99+"}, {120, 120, "120"}, {99, 99, "99"}, {100, 99, "99+"}, {0, 99, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QfCountBadge::textFor(c.count, c.maximum), QString::fromLatin1(c.text))
        << c.count << " of " << c.maximum;
  }
  QfCountBadge badge(120, 99);
  EXPECT_EQ(badge.text(), QStringLiteral("99+"));
  // Without a label of its own the badge is announced by the text it shows.
  EXPECT_EQ(badge.accessibleName(), QStringLiteral("99+"));
  EXPECT_EQ(badge.sizeHint().height(), 24);
  EXPECT_GE(badge.sizeHint().width(), 24);
  QfCountBadge labelled(3, 99, QStringLiteral("3 items waiting"));
  EXPECT_EQ(labelled.accessibleName(), QStringLiteral("3 items waiting"));
  // A single digit fits the minimum width, which equals the height of 24.
  EXPECT_EQ(labelled.sizeHint().width(), 24);
}

// In proportional figures 111 is narrower than 888, so equal hints mean that a changing count of
// the same length does not resize the badge.
TEST(QfCountBadgeTest, FiguresTakeEqualWidths) {
  QfCountBadge ones(111, 999);
  QfCountBadge eights(888, 999);
  EXPECT_EQ(ones.sizeHint(), eights.sizeHint());
}

TEST(QfSwitchTest, IndicatorMeasuresByPositionOfTheSize) {
  const struct {
    // Positions past the end of the size list take the last entry, which is why 5 expects the same
    // measures as 2.
    int position;
    QfToggleMetrics metrics;
  } cases[] = {
      {0, {52, 30, 10, 24, 7, 3}},
      {1, {52, 27, 9, 21, 6, 3}},
      {2, {40.8, 24.3, 8.1, 18.9, 5.4, 3}},
      {5, {40.8, 24.3, 8.1, 18.9, 5.4, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(qfToggleMetricsAt(c.position), c.metrics) << c.position;
  EXPECT_EQ(qfToggleMetrics(QfSwitchSize::xs), qfToggleMetricsAt(0));

  const QfToggleMetrics xs = qfToggleMetricsAt(0);
  const QRectF track(0, 0, 52, 30);
  EXPECT_EQ(xs.thumbRect(track, 0), QRectF(3, 3, 24, 24));
  // At the far end the thumb keeps the 3 pixel inset on the right: 52 - 3 - 24 = 25.
  EXPECT_EQ(xs.thumbRect(track, 1), QRectF(25, 3, 24, 24));
}

TEST(QfSwitchTest, SwitchGeometryAndPress) {
  std::optional<bool> asked;
  QfSwitch on(
      true, [&](bool value) { asked = value; }, QStringLiteral("Back up videos"));
  // The 52 x 30 track with 2 pixels of padding on every side.
  EXPECT_EQ(on.sizeHint(), QSize(56, 34));
  on.resize(on.sizeHint());
  EXPECT_EQ(on.trackRect(), QRectF(2, 2, 52, 30));
  // The thumb offset inside the track, 25 and 3, plus the padding of 2.
  EXPECT_EQ(on.thumbRect(), QRectF(27, 5, 24, 24));
  on.show();
  QTest::mouseClick(&on, Qt::LeftButton);
  // An optional without a value does not equal false, so this also proves that the callback ran.
  EXPECT_EQ(asked, false);
  EXPECT_TRUE(on.value());  // the caller decides

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&on);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Back up videos"));
  EXPECT_TRUE(accessible->state().checkable);
  EXPECT_TRUE(accessible->state().checked);
}

TEST(QfSwitchTest, ThumbMovesOver200MsOrAtOnceWithReducedMotion) {
  QfSwitch toggle(
      false, [](bool) {}, QStringLiteral("Sync"));
  toggle.resize(toggle.sizeHint());
  toggle.setValue(true);
  EXPECT_EQ(toggle.position(), 1.0);  // not on screen: nothing to animate
  // Back to off while still hidden, so that the next change starts from 0 with the switch on
  // screen.
  toggle.setValue(false);
  toggle.show();
  toggle.setValue(true);
  // Read before the event loop has run again, so the animation cannot have finished yet.
  EXPECT_LT(toggle.position(), 1.0);
  // Only the arrival at exactly 1.0 is checked, not how long it took.
  EXPECT_TRUE(vellora::testing::spinUntil([&] { return toggle.position() == 1.0; }, 2000));
  EXPECT_EQ(toggle.thumbRect(), QRectF(27, 5, 24, 24));

  // This setting is static and shared by every switch in the process, so the test puts it back at
  // the end.
  QfMotion::setPlatformReduceMotion(true);
  toggle.setValue(false);
  // The switch is visible now, so the immediate jump comes from reduced motion and not from being
  // hidden.
  EXPECT_EQ(toggle.position(), 0.0);
  EXPECT_EQ(toggle.thumbRect(), QRectF(5, 5, 24, 24));
  QfMotion::setPlatformReduceMotion(false);
}

TEST(QfSwitchTest, DisabledSwitchIgnoresPresses) {
  int asked = 0;
  QfSwitch toggle(false, nullptr, QStringLiteral("Sync"));
  toggle.resize(toggle.sizeHint());
  toggle.show();
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(toggle.states() & MgState::disabled);
  // Giving the same widget a callback enables it again; no separate enable call is needed.
  toggle.setOnChanged([&](bool) { ++asked; });
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
}

TEST(QfCheckboxTest, IndicatorIs18PixelsInA2PixelPaddedBox) {
  QfCheckbox bare(false, [](bool) {});
  // The 18 pixel indicator plus 2 pixels on each side.
  EXPECT_EQ(bare.sizeHint(), QSize(22, 22));
  bare.resize(bare.sizeHint());
  EXPECT_EQ(bare.boxRect(), QRectF(0, 0, 22, 22));
  EXPECT_EQ(bare.controlRect(), QRectF(2, 2, 18, 18));

  QfCheckbox labelled(
      false, [](bool) {}, QStringLiteral("Include screenshots"));
  EXPECT_EQ(labelled.sizeHint().height(), 28);
  // Wider than the padded box and an 8 pixel gap, so the label has room of its own.
  EXPECT_GT(labelled.sizeHint().width(), 22 + 8);
  labelled.resize(labelled.sizeHint());
  // The label makes the row 28 high and the indicator is centred in it: (28 - 18) / 2 = 5.
  EXPECT_EQ(labelled.controlRect(), QRectF(2, 5, 18, 18));
  // A narrow row breaks the label over two lines at most.
  const int oneLine = labelled.heightForWidth(1000);
  EXPECT_GT(labelled.heightForWidth(60), oneLine);
  QfCheckbox longer(
      false, [](bool) {}, QStringLiteral("word ").repeated(40));
  // Forty words need far more than two lines at 120 pixels, yet the height equals that of the
  // short label broken at 60, which shows the limit.
  EXPECT_EQ(longer.heightForWidth(120), labelled.heightForWidth(60));
}

TEST(QfCheckboxTest, PressAsksForTheOppositeValue) {
  std::vector<bool> asked;
  QfCheckbox box(
      true, [&](bool value) { asked.push_back(value); }, QStringLiteral("Videos"));
  box.resize(box.sizeHint());
  box.show();
  QTest::mouseClick(&box, Qt::LeftButton);
  // The first press left the box checked, so without this the second press would ask for false
  // again.
  box.setValue(false);
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
  // The second press asked for true, but nobody applied it.
  EXPECT_FALSE(accessible->state().checked);
}

TEST(QfCheckboxTest, DisabledCheckboxFadesItsIndicatorAndGreysItsLabel) {
  const QfPalette& p = QfPalette::standardLight();
  QfCheckbox enabled(
      false, [](bool) {}, QStringLiteral("Videos"));
  EXPECT_EQ(enabled.indicatorOpacity(), 1.0);
  EXPECT_EQ(enabled.labelColor(), p.text());
  QfCheckbox disabled(false, nullptr, QStringLiteral("Videos"));
  // Only the indicator becomes translucent; the label switches to another palette colour instead.
  EXPECT_EQ(disabled.indicatorOpacity(), 0.35);
  EXPECT_EQ(disabled.labelColor(), p.secondaryText());
}

TEST(QfCheckboxTest, CheckedIndicatorIsFilledWithTheAccent) {
  const QfPalette& p = QfPalette::standardLight();
  // Paints on a transparent image, so the alpha of a pixel tells how much the indicator itself put
  // there.
  auto render = [&](bool checked, bool enabled) {
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintQfCheckboxIndicator(painter, QRectF(0, 0, 24, 24), checked ? 1 : 0, checked, enabled, p);
    painter.end();
    return image;
  };
  // Inside the border, off the check mark.
  EXPECT_EQ(render(true, true).pixelColor(4, 19), p.accent().toQColor());
  // An unchecked box is hollow: its border is painted and its inside is left clear.
  EXPECT_EQ(render(false, true).pixelColor(4, 19).alpha(), 0);
  // The left border at mid height. rgb() leaves the alpha out, so a partly covered edge pixel
  // still compares by colour.
  EXPECT_EQ(render(false, true).pixelColor(0, 12).rgb(), p.text().toQColor().rgb());
  // Eight-bit alpha cannot hold 0.35 exactly; 89 / 255 is about 0.349, hence the tolerance.
  EXPECT_NEAR(render(true, false).pixelColor(4, 19).alphaF(), 0.35, 0.01);
}

TEST(QfRadioTest, ChosenWhenItsValueIsTheGroupsAndPressReportsItsValue) {
  std::vector<QVariant> asked;
  // The first value is the radio's own and the second is the group's; the radio is chosen when the
  // two are equal.
  QfRadio weekly(
      QStringLiteral("weekly"), QStringLiteral("daily"),
      [&](QVariant value) { asked.push_back(value); }, QStringLiteral("Weekly"));
  weekly.resize(weekly.sizeHint());
  weekly.show();
  EXPECT_FALSE(weekly.isChosen());
  EXPECT_EQ(weekly.controlRect().size(), QSizeF(16, 16));
  QTest::mouseClick(&weekly, Qt::LeftButton);
  EXPECT_EQ(asked, (std::vector<QVariant>{QStringLiteral("weekly")}));
  // The press only reported the value, so the choice appears once the group value is set.
  weekly.setGroupValue(QStringLiteral("weekly"));
  EXPECT_TRUE(weekly.isChosen());
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&weekly);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
  EXPECT_TRUE(accessible->state().checked);
  EXPECT_FALSE(weekly.states() & MgState::disabled);
}

TEST(QfIconButtonTest, RecoloursItsPictureAtThePicturesOwnSize) {
  QfIconPicture picture = QfAssetIcon(QfIcons::plus);
  picture.width = 16;
  picture.height = 16;
  int presses = 0;
  QfIconButton button(picture, QStringLiteral("New album"), [&] { ++presses; });
  const QfPalette& p = QfPalette::standardLight();
  // The 16 pixel picture does not shrink the button around it.
  EXPECT_EQ(button.size(), QSize(24, 24));
  EXPECT_EQ(button.paintedPicture().color, p.iconButtonForeground());
  EXPECT_EQ(button.paintedPicture().size(), QSizeF(16, 16));
  EXPECT_EQ(button.paintedPicture().rendering, QfIconRendering::raster);
  EXPECT_EQ(button.overlay(), std::nullopt);
  button.setPreviewStates(MgState::hovered);
  EXPECT_EQ(button.overlay(), p.iconButtonHover());
  // With both states set the pressed overlay wins over the hover colour.
  button.setPreviewStates(MgState::hovered | MgState::pressed);
  EXPECT_EQ(button.overlay(), p.iconButtonForeground().withAlpha(0.1));

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("New album"));
}

TEST(QfCloseButtonTest, IsA20PixelCircleNamedByItsLabel) {
  QfCloseButton button(QStringLiteral("Close"), [] {});
  EXPECT_EQ(button.size(), QSize(20, 20));
  EXPECT_EQ(button.toolTip(), QStringLiteral("Close"));
  // At rest the circle is fully transparent, so only the states below give it a fill.
  EXPECT_EQ(button.fill().a, 0.0);
  button.setPreviewStates(MgState::hovered);
  EXPECT_EQ(button.fill(), QfPalette::standardLight().text().withAlpha(0.06));
  button.setPreviewStates(MgState::pressed);
  EXPECT_EQ(button.fill(), QfPalette::standardLight().text().withAlpha(0.1));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Close"));
}

TEST(QfHeaderBarTest, LaysOutLeadingTitleAndTrailingViews) {
  auto* back = new QWidget;
  back->setFixedSize(24, 24);
  auto* title = new QWidget;
  title->setFixedHeight(20);
  auto* add = new QWidget;
  add->setFixedSize(24, 24);
  auto* close = new QWidget;
  close->setFixedSize(20, 20);
  QfHeaderBar bar(title, {back}, {add, close});
  bar.resize(400, 60);
  bar.show();
  // Lets pending layout requests run before any geometry is read.
  QApplication::processEvents();
  // The resize asked for 60, but the bar holds its height: 43 pixels of content and a 1 pixel
  // line.
  EXPECT_EQ(bar.height(), 44);
  // Centred in the 43 pixels above the bottom line.
  EXPECT_EQ(back->geometry(), QRect(8, (43 - 24) / 2, 24, 24));
  // Leading view, 2 + 4 + 2 pixels, then the title up to the trailing views.
  EXPECT_EQ(title->x(), 8 + 24 + 8);
  // QRect::right() is x + width - 1, hence the extra 1: the right edge is 391 and the view starts
  // at 372.
  EXPECT_EQ(close->geometry().right(), 400 - 8 - 1);
  EXPECT_EQ(add->x(), close->x() - 2 - 24);
  // The title takes all the space left over, here from x 40 to 343, with 2 pixels before the view
  // at 346.
  EXPECT_EQ(title->geometry().right(), add->x() - 2 - 1);
}

}  // namespace
