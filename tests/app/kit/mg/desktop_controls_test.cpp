/*
 * Covers the status bar, its items and the scrollbar, along with the small value types that decide
 * repainting and label placement. The value types are called directly with tables of input and
 * expected output. The widgets are shown and settled first, and then measured. ScrollFixture gives
 * the scrollbar a manual clock, so a test moves time itself and can check the fade at exact
 * moments without sleeping.
 */
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/placement_delegates.h"
#include "app/kit/mg/scroll_label_bubble.h"
#include "app/kit/mg/scrollbar.h"
#include "app/kit/mg/selection_fill_painter.h"
#include "app/kit/mg/status_bar.h"
#include "app/kit/mg/status_item.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/palette.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Runs pending layout and paint events so that geometry can be read. It does not move the manual
// clock of the scrollbar tests.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The new painter is asked and the old one is passed in. The two accents differ by one step of
// blue, C0 against C1, so the comparison has to be exact: a tolerance would leave a stale colour
// on screen.
TEST(SelectionFillPainterTest, RepaintsOnlyWhenAColourDiffers) {
  const QfColor accent = QfColor::fromArgb32(0xFF2060C0);
  const SelectionFillPainter old{accent, accent.withAlpha(0.12)};
  const struct {
    const char* what;
    SelectionFillPainter next;
    bool repaint;
  } cases[] = {
      {"same values", {accent, accent.withAlpha(0.12)}, false},
      {"accent differs", {QfColor::fromArgb32(0xFF2060C1), accent.withAlpha(0.12)}, true},
      {"fill differs", {accent, accent.withAlpha(0.2)}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.next.shouldRepaint(old), c.repaint) << c.what;
}

TEST(MgStatusBarTest, TrailingItemsNeverTakeMoreThanSixtyPercent) {
  // Wide enough to pass the 300 px limit, which is 60% of the 500 px bar; a shorter text would not
  // test the cap.
  const QString longText(80, QLatin1Char('8'));
  const struct {
    const char* what;
    QStringList leading;
    QStringList trailing;
  } cases[] = {
      {"long trailing item", {"Ready"}, {longText}},
      {"several trailing items", {"Ready"}, {longText, longText, "12 items"}},
      {"short trailing item", {"Ready"}, {"3 items"}},
  };
  for (const auto& c : cases) {
    QList<QWidget*> leading;
    QList<QWidget*> trailing;
    for (const QString& t : c.leading) leading.append(new MgStatusItem(t));
    for (const QString& t : c.trailing) trailing.append(new MgStatusItem(t));
    MgStatusBar bar(leading, trailing, QStringLiteral("Status"));
    bar.resize(500, 24);
    bar.show();
    settle();
    EXPECT_LE(bar.trailingRect().width(), 300) << c.what;
    EXPECT_LE(bar.trailingRect().right(), 500 - 8) << c.what;
    // QRect::right() is the last pixel inside the rectangle. If the leading part ends at pixel 99,
    // the trailing part may start at 115 at the earliest, which leaves 15 empty pixels between
    // them.
    EXPECT_LT(bar.leadingRect().right(), bar.trailingRect().left() - 15) << c.what;
    for (QWidget* item : trailing) {
      EXPECT_GE(item->x(), bar.trailingRect().left()) << c.what;
      EXPECT_LE(item->geometry().right(), bar.trailingRect().right() + 1) << c.what;
    }
  }
  // Without trailing items the leading ones have the whole width.
  auto* wide = new MgStatusItem(longText);
  MgStatusBar bar({wide}, {}, QStringLiteral("Status"));
  bar.resize(500, 24);
  bar.show();
  settle();
  // The 16 is the 8 px margin on both sides, so the text gets at most 484 px. The next check shows
  // that the 300 px cap does not apply to leading items.
  EXPECT_EQ(wide->width(), std::min(500 - 16, wide->sizeHint().width()));
  EXPECT_GT(wide->width(), 300);
}

TEST(MgStatusBarTest, ProgressLineIsClampedToTheBar) {
  MgStatusBar bar({new MgStatusItem(QStringLiteral("Uploading"))}, {},
                  QStringLiteral("Backup progress"));
  bar.resize(200, 24);
  bar.show();
  EXPECT_FALSE(bar.progressLine()->isVisible());
  const struct {
    double value;
    double shown;
  } cases[] = {{1.3, 1.0}, {-0.5, 0.0}, {0.25, 0.25}, {std::nan(""), 0.0}};
  // NaN needs care, since its comparisons are false and it can slip through a plain clamp; here it
  // must count as no progress.
  for (const auto& c : cases) {
    bar.setProgress(c.value);
    EXPECT_DOUBLE_EQ(bar.shownProgress(), c.shown) << c.value;
  }
  // Overfull on purpose: the line must then reach x 199, the last column of the 200 px bar,
  // without going past it. The two pixels read below lie in rows 0 and 1, so the line is at least
  // 2 px thick.
  bar.setProgress(1.3);
  settle();
  EXPECT_TRUE(bar.progressLine()->isVisible());
  EXPECT_EQ(bar.progressLine()->accessibleName(), QStringLiteral("Backup progress"));
  const QImage picture = bar.grab().toImage();
  const QColor accent = QfPalette::of(&bar).accent().toQColor();
  EXPECT_EQ(picture.pixelColor(199, 1).rgb(), accent.rgb());
  EXPECT_EQ(picture.pixelColor(0, 0).rgb(), accent.rgb());
}

TEST(MgStatusItemTest, LiveItemAnnouncesChangesAndTapMakesItAControl) {
  MgStatusItem live(QStringLiteral("12%"));
  live.setLive(true);
  MgStatusItem quiet(QStringLiteral("3 items"));
  live.setLabel(QStringLiteral("13%"));
  live.setLabel(QStringLiteral("13%"));  // no change, nothing to say
  quiet.setLabel(QStringLiteral("4 items"));
  // The live item changed once, from 12% to 13%. The quiet one changed too, but it is not live and
  // so must not speak.
  EXPECT_EQ(live.announcements(), 1);
  EXPECT_EQ(quiet.announcements(), 0);

  EXPECT_EQ(quiet.accessibleRole(), QAccessible::StaticText);
  // An item without a tap handler is plain text and must not be reported as a control that is
  // switched off.
  EXPECT_FALSE(quiet.accessibleState().disabled);
  int taps = 0;
  quiet.setOnTap([&] { ++taps; });
  EXPECT_EQ(quiet.accessibleRole(), QAccessible::Button);
  // Sized after the handler is set, because becoming a control makes the size hint wider.
  quiet.resize(quiet.sizeHint());
  quiet.show();
  QTest::mouseClick(&quiet, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  quiet.setTooltip(QStringLiteral("Items in this view"));
  auto* tooltip = quiet.findChild<MgTooltip*>();
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(tooltip->label(), QStringLiteral("Items in this view"));
  // Padding 4 + 4 around the text when it is a control.
  MgStatusItem plain(QStringLiteral("4 items"));
  // Both items now read "4 items", so the text widths cancel out and the padding alone remains.
  EXPECT_EQ(quiet.sizeHint().width() - plain.sizeHint().width(), 8);
}

// Member order matters. The timers refer to the clock and so come after it, and the area comes
// after both so that it is destroyed while they still exist.
struct ScrollFixture {
  vellora::core::ManualClock clock;
  ManualTimerScheduler timers{clock};
  QScrollArea area;
  // Belongs to the area once setWidget() has been called.
  QWidget* page = new QWidget;
  MgScrollbar* scrollbar = nullptr;
  int labelCalls = 0;

  explicit ScrollFixture(bool labelled) {
    // In a 400 px viewport the 4000 px page gives a scroll range of 0 to 3600. Its 300 px width
    // fits into the 320 px area, so only the vertical axis scrolls.
    page->setFixedSize(300, 4000);
    area.setFrameShape(QFrame::NoFrame);
    area.setWidget(page);
    area.resize(320, 400);
    MgScrollbar::LabelCallback label;
    if (labelled) {
      label = [this](int offset) -> std::optional<QString> {
        ++labelCalls;
        // Integer division, so offsets 0 to 99 share "Row 0" and 100 starts "Row 1".
        return QStringLiteral("Row %1").arg(offset / 100);
      };
    }
    scrollbar = new MgScrollbar(&area, label, &timers);
    area.show();
    settle();
  }
};

TEST(MgScrollbarTest, ThumbFadesOutAfterTheLastScroll) {
  ScrollFixture f(false);
  EXPECT_EQ(f.area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  f.area.verticalScrollBar()->setValue(500);
  EXPECT_EQ(f.scrollbar->thumbOpacity(), 1);
  const QRectF thumb = f.scrollbar->thumbRect();
  EXPECT_EQ(thumb.width(), 8);
  // QRectF::right() is left plus width, unlike QRect, so no extra pixel is subtracted for the 2 px
  // gap.
  EXPECT_EQ(thumb.right(), f.area.viewport()->width() - 2);
  EXPECT_GE(thumb.height(), 18);

  f.timers.advanceMs(1900);
  EXPECT_EQ(f.scrollbar->thumbOpacity(), 1);
  f.area.verticalScrollBar()->setValue(600);  // scrolling again restarts the wait
  // This is 4050 ms after the first scroll but 2150 ms after the second. A wait that had not
  // restarted would have ended the fade by now.
  f.timers.advanceMs(2150);
  EXPECT_GT(f.scrollbar->thumbOpacity(), 0);
  EXPECT_LT(f.scrollbar->thumbOpacity(), 1);
  f.timers.advanceMs(150);  // 2.3 s after the last scroll
  EXPECT_EQ(f.scrollbar->thumbOpacity(), 0);
  // No timer may outlive the fade, or an idle scrollbar would keep waking the program.
  EXPECT_EQ(f.timers.pendingCount(), 0);
}

TEST(MgScrollbarTest, MinimumThumbLengthOnALongPage) {
  ScrollFixture f(false);
  f.page->setFixedSize(300, 400000);
  // The scroll range follows the new page size during layout, so maximum() is read after it.
  settle();
  f.area.verticalScrollBar()->setValue(f.area.verticalScrollBar()->maximum());
  const QRectF thumb = f.scrollbar->thumbRect();
  // In proportion the thumb would be 400 * 400 / 400000 = 0.4 px, too small to grab. Its travel
  // must then be worked out from the 18 px it really has, 382 px in all, or it would run past the
  // bottom at the end of the range.
  EXPECT_EQ(thumb.height(), 18);
  EXPECT_DOUBLE_EQ(thumb.bottom(), f.area.viewport()->height());
}

TEST(MgScrollbarTest, DraggingTheThumbScrollsAndShowsTheLabelBesideThePointer) {
  ScrollFixture f(true);
  f.area.verticalScrollBar()->setValue(0);
  settle();
  QWidget* thumb = f.scrollbar;
  const QPoint start(4, 10);
  QTest::mousePress(thumb, Qt::LeftButton, {}, start);
  ASSERT_TRUE(f.scrollbar->isDragging());
  MgScrollLabelBubble* bubble = f.scrollbar->labelBubble();
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->text(), QStringLiteral("Row 0"));
  // 18 px from the right edge of the viewport, centred on the pointer's y (clamped to the top).
  EXPECT_EQ(bubble->geometry().right() + 1, f.area.viewport()->width() - 18);
  EXPECT_EQ(bubble->y(), 0);

  // Half the free track down: about half the range.
  const QPoint viewportPoint = f.area.viewport()->mapFromGlobal(thumb->mapToGlobal(start));
  const double free = f.area.viewport()->height() - f.scrollbar->thumbRect().height();
  // For example, a 40 px thumb leaves 360 px free; moving it 180 px should scroll about 1800 of
  // 3600. The target is kept in viewport coordinates and mapped again for each event, so it holds
  // even if the thumb widget moves during the drag.
  const QPoint target = viewportPoint + QPoint(0, static_cast<int>(free / 2));
  QTest::mouseMove(thumb, thumb->mapFromGlobal(f.area.viewport()->mapToGlobal(target)));
  const QScrollBar* bar = f.area.verticalScrollBar();
  // The tolerance is 72 for a range of 3600 and absorbs the rounding to whole pixels.
  EXPECT_NEAR(bar->value(), bar->maximum() / 2, bar->maximum() / 50);
  EXPECT_EQ(bubble->text(), QStringLiteral("Row %1").arg(bar->value() / 100));
  EXPECT_NEAR(bubble->geometry().center().y(), target.y(), 1);

  QTest::mouseRelease(thumb, Qt::LeftButton, {},
                      thumb->mapFromGlobal(f.area.viewport()->mapToGlobal(target)));
  EXPECT_EQ(f.scrollbar->labelBubble(), nullptr);
}

// The label is centred on the anchor along the axis and then clamped: anchor 200 gives 200 - 10 =
// 190, anchor 3 gives -7 and so 0, and anchor 399 gives 389 and so 380, the last place where 20 px
// still fit into 400. Across the axis it keeps the 18 px margin, on the left when the direction is
// right to left.
TEST(MgScrollbarTest, EdgeLabelStaysInsideTheSpace) {
  const QSize space(300, 400);
  const QSize label(80, 20);
  const struct {
    const char* what;
    QPoint anchor;
    Qt::Orientation axis;
    Qt::LayoutDirection direction;
    QPoint expected;
  } cases[] = {
      {"vertical, left to right", {0, 200}, Qt::Vertical, Qt::LeftToRight, {300 - 18 - 80, 190}},
      {"near the top clamps to 0", {0, 3}, Qt::Vertical, Qt::LeftToRight, {202, 0}},
      {"near the bottom clamps", {0, 399}, Qt::Vertical, Qt::LeftToRight, {202, 380}},
      {"right to left sits the margin from the left",
       {0, 200},
       Qt::Vertical,
       Qt::RightToLeft,
       {18, 190}},
      {"horizontal", {150, 0}, Qt::Horizontal, Qt::LeftToRight, {110, 400 - 18 - 20}},
  };
  for (const auto& c : cases) {
    const EdgeLabelPlacementDelegate placement{QPointF(c.anchor), c.axis, c.direction, 18};
    EXPECT_EQ(placement.positionFor(QSizeF(space), QSizeF(label)).toPoint(), c.expected) << c.what;
  }
}

}  // namespace
