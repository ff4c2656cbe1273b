/*
 * Checks that a chip's look and behaviour follow from which of its two handlers it was given, one
 * for pressing and one for removing. A table runs through the four combinations with a real
 * window, measuring geometry first and then sending hover and clicks. A second test covers removal
 * by keyboard and the keys a chip must leave to others.
 */
#include "app/kit/mg/chip.h"
#include "app/kit/qf/close_button.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::kit;

namespace {

// Several passes, because handling one event can post another, as layout and show do.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real pointer is.
void hover(QWidget* widget, bool inside) {
  if (inside) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &event);
  } else {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
  }
}

TEST(MgChipTest, HandlersDecideColourPaddingCloseButtonAndHoverFill) {
  const QfPalette& p = QfPalette::standardLight();
  // Either handler gives the label its full text colour. Removing shortens the end padding from 12
  // to 2, where the close button follows. Only a press handler deepens the fill on hover, from
  // 0.06 to 0.1.
  const struct {
    const char* what;
    bool pressable;
    bool removable;
    QfColor label;
    int endPadding;
    double hoveredAlpha;
  } cases[] = {
      {"inert", false, false, p.secondaryText(), 12, 0.06},
      {"pressable", true, false, p.text(), 12, 0.1},
      {"removable only", false, true, p.text(), 2, 0.06},
      {"both", true, true, p.text(), 2, 0.1},
  };
  for (const auto& c : cases) {
    int presses = 0;
    int removes = 0;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* chipPointer =
        new MgChip(QStringLiteral("Holidays"),
                   c.pressable ? std::function<void()>([&] { ++presses; }) : nullptr,
                   c.removable ? std::function<void()>([&] { ++removes; }) : nullptr);
    MgChip& chip = *chipPointer;
    // The layout hands the chip to the window, which deletes it at the end of each round.
    row->addWidget(chipPointer);
    row->addStretch(1);
    window.resize(400, 60);
    window.show();
    settle();
    EXPECT_EQ(chip.height(), 28) << c.what;
    EXPECT_EQ(chip.labelColor(), c.label) << c.what;
    // Measured with the chip's own font and rounded up, since a fraction of a pixel cut off would
    // clip the text.
    const int textWidth = static_cast<int>(std::ceil(
        QFontMetricsF(QfTypography::label13(&chip).toFont()).horizontalAdvance("Holidays")));
    EXPECT_EQ(chip.labelRegion()->width(), 12 + textWidth + c.endPadding) << c.what;

    EXPECT_EQ(chip.closeButton() != nullptr, c.removable) << c.what;
    if (chip.closeButton()) {
      EXPECT_EQ(chip.closeButton()->semanticsLabel(), QStringLiteral("Remove Holidays"));
      // 4 px from the pill's end, centred on its height.
      EXPECT_EQ(chip.closeButton()->geometry().right(), chip.width() - 4 - 1) << c.what;
      EXPECT_EQ(chip.closeButton()->y(), 4) << c.what;
    }

    // Starts from a known state, in case the real pointer rests over the new window.
    hover(&chip, false);
    EXPECT_EQ(chip.targetFill(), p.text().withAlpha(0.06)) << c.what;
    hover(&chip, true);
    EXPECT_EQ(chip.targetFill(), p.text().withAlpha(c.hoveredAlpha)) << c.what;
    hover(&chip, false);
    EXPECT_EQ(chip.targetFill(), p.text().withAlpha(0.06)) << c.what;

    QTest::mouseClick(chip.labelRegion(), Qt::LeftButton);
    EXPECT_EQ(presses, c.pressable ? 1 : 0) << c.what;
    EXPECT_EQ(chip.labelRegion()->states().testFlag(MgState::disabled), !c.pressable) << c.what;
    // The handler only counts, so the chip is still there afterwards for the checks.
    if (chip.closeButton()) QTest::mouseClick(chip.closeButton(), Qt::LeftButton);
    EXPECT_EQ(removes, c.removable ? 1 : 0) << c.what;
  }
}

TEST(MgChipTest, DeleteAndBackspaceRemoveOnlyARemovableChip) {
  int removes = 0;
  MgChip removable(
      QStringLiteral("Trip"), [] {}, [&] { ++removes; });
  removable.show();
  settle();
  QTest::keyClick(removable.labelRegion(), Qt::Key_Delete);
  QTest::keyClick(removable.labelRegion(), Qt::Key_Backspace);
  // Delete also works while the close button has the focus, not only on the label.
  QTest::keyClick(removable.closeButton(), Qt::Key_Delete);
  EXPECT_EQ(removes, 3);
  // Held Control leaves the key to the window's shortcuts.
  QTest::keyClick(removable.labelRegion(), Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(removes, 3);

  int presses = 0;
  MgChip plain(
      QStringLiteral("Trip"), [&] { ++presses; }, nullptr);
  plain.show();
  settle();
  // Built by hand so that its accepted flag can be read afterwards, which a simulated key click
  // does not offer.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(plain.labelRegion(), &del);
  EXPECT_FALSE(del.isAccepted());  // passed on, unhandled
  // The key must not count as a press either.
  EXPECT_EQ(presses, 0);
}

}  // namespace
