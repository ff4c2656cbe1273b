/*
 * Checks popover and edge label placement as plain arithmetic, then the popover route in a real
 * window, and last the photo viewer's parts and the account avatar. The placement delegates are
 * fed spaces, sizes and anchors and need no widgets; the route test then expects the same numbers
 * from a panel laid out by the host. Reduced motion is a process-wide setting, read when a route
 * opens, so it must be set before opening and put back afterwards. The avatar decodes in the
 * background, and its test waits on a signal between state changes.
 */
#include "app/kit/mg/account_avatar.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/placement_delegates.h"
#include "app/kit/mg/popover_route.h"
#include "app/kit/mg/reveal_curves.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/photo_viewer_overlays.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Covers the three things the popover delegate answers: position, size limits and whether a change
// needs a new layout. The second row shows the choice of side: below would end at 520 + 4 + 200 =
// 724, past 592, so the top becomes 500 - 4 - 200 = 296. In the third row neither side fits, and
// the top is 600 - 8 - 500 = 92.
TEST(PopoverPlacementTest, Table) {
  const QSizeF space(800, 600);
  const struct {
    const char* what;
    QRectF anchor;
    QSizeF size;
    QPointF expected;
  } cases[] = {
      {"fits below: 4 below the anchor", QRectF(100, 100, 40, 20), QSizeF(300, 200),
       QPointF(100, 124)},
      {"fits only above: 4 above", QRectF(100, 500, 40, 20), QSizeF(300, 200), QPointF(100, 296)},
      {"fits neither: below, pushed up to 8 from the bottom", QRectF(100, 250, 40, 20),
       QSizeF(300, 500), QPointF(100, 92)},
      {"taller than the space: top is 8", QRectF(100, 250, 40, 20), QSizeF(300, 590),
       QPointF(100, 8)},
      {"near the right edge: shifted left to keep 8", QRectF(700, 100, 40, 20), QSizeF(300, 100),
       QPointF(492, 124)},
      {"near the left edge: kept 8", QRectF(2, 100, 40, 20), QSizeF(300, 100), QPointF(8, 124)},
  };
  for (const auto& c : cases) {
    PopoverPlacementDelegate delegate{c.anchor, MgPopoverPlacement::below, 300, 480};
    EXPECT_EQ(delegate.positionFor(space, c.size), c.expected) << c.what;
  }
  // A space narrower than the popover plus 16: left edge 8.
  PopoverPlacementDelegate narrow{QRectF(50, 10, 10, 10), MgPopoverPlacement::below, 300, 480};
  // Here the width is exactly the space less 16, so the right limit 250 - 8 - 234 = 8 meets the
  // left one, and the anchor at x 50 has no say.
  EXPECT_EQ(narrow.positionFor(QSizeF(250, 600), QSizeF(234, 100)).x(), 8);

  const struct {
    QSizeF space;
    double width;
    double maxHeight;
  } limits[] = {
      {QSizeF(800, 2000), 300, 480},  // never above 480, whatever the window height
      {QSizeF(200, 300), 184, 284},   // the space less 16 in each direction
      {QSizeF(10, 10), 0, 0},         // never below 0
  };
  for (const auto& l : limits) {
    PopoverPlacementDelegate delegate{QRectF(), MgPopoverPlacement::below, 300, 480};
    const PlacementConstraints c = delegate.constraintsFor(l.space);
    // Minimum and maximum width are equal, which forces the panel's width, while the height may be
    // anything from 0 up to the maximum so that short content gives a short panel.
    EXPECT_EQ(c.min.width(), l.width);
    EXPECT_EQ(c.max.width(), l.width);
    EXPECT_EQ(c.min.height(), 0);
    EXPECT_EQ(c.max.height(), l.maxHeight);
  }

  PopoverPlacementDelegate a{QRectF(1, 2, 3, 4), MgPopoverPlacement::below, 300, 480};
  PopoverPlacementDelegate b = a;
  // An unchanged copy must not ask for a new layout. After that one field is changed at a time,
  // starting again from a, so each field is shown to count by itself.
  EXPECT_FALSE(b.shouldRelayout(a));
  b.requestedWidth = 320;
  EXPECT_TRUE(b.shouldRelayout(a));
  b = a;
  b.anchor.moveLeft(5);
  EXPECT_TRUE(b.shouldRelayout(a));
}

// A vertical label keeps its margin at the side and follows the anchor's y: x = 400 - 18 - 80 =
// 302, y = 100 - 20 / 2 = 90. A horizontal one swaps the axes: y = 300 - 18 - 20 = 262, and x = 10
// - 40 = -30 is clamped to 0.
TEST(EdgeLabelPlacementTest, Table) {
  const QSizeF space(400, 300);
  const QSizeF label(80, 20);
  const struct {
    const char* what;
    EdgeLabelPlacementDelegate delegate;
    QPointF expected;
  } cases[] = {
      {"vertical, centred on the anchor",
       {QPointF(0, 100), Qt::Vertical, Qt::LeftToRight, 18},
       QPointF(302, 90)},
      {"near the top: clamped to 0",
       {QPointF(0, 4), Qt::Vertical, Qt::LeftToRight, 18},
       QPointF(302, 0)},
      {"near the bottom: clamped inside",
       {QPointF(0, 299), Qt::Vertical, Qt::LeftToRight, 18},
       QPointF(302, 280)},
      {"right to left: the margin from the left",
       {QPointF(0, 100), Qt::Vertical, Qt::RightToLeft, 18},
       QPointF(18, 90)},
      {"horizontal: above the bottom margin",
       {QPointF(10, 0), Qt::Horizontal, Qt::LeftToRight, 18},
       QPointF(0, 262)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.delegate.positionFor(space, label), c.expected) << c.what;
  }
  const EdgeLabelPlacementDelegate vertical{QPointF(), Qt::Vertical, Qt::LeftToRight, 18};
  // The margin comes off the width of a vertical label, 400 - 18 = 382, and off the height of a
  // horizontal one, 300 - 18 = 282. In a space of 10 the difference would be -8, so it stops at 0.
  EXPECT_EQ(vertical.constraintsFor(space).max, QSizeF(382, 300));
  EXPECT_EQ(vertical.constraintsFor(QSizeF(10, 10)).max, QSizeF(0, 10));
  const EdgeLabelPlacementDelegate horizontal{QPointF(), Qt::Horizontal, Qt::LeftToRight, 18};
  EXPECT_EQ(horizontal.constraintsFor(space).max, QSizeF(400, 282));
  EdgeLabelPlacementDelegate moved = vertical;
  EXPECT_FALSE(moved.shouldRelayout(vertical));
  moved.direction = Qt::RightToLeft;
  EXPECT_TRUE(moved.shouldRelayout(vertical));
}

struct PopoverFixture {
  QWidget root;
  // The initializer uses root's address, so root has to stay declared above opener.
  QWidget* opener = new QWidget(&root);
  PopoverFixture() {
    root.resize(800, 600);
    OverlayHost::install(&root);
    root.show();
  }
  // Places the opener before building the route, since the popover's position depends on that box.
  // The content has a fixed height, so a test can work out the panel's geometry exactly.
  MgPopoverRoute* open(QRect openerBox, int contentHeight) {
    opener->setGeometry(openerBox);
    MgPopoverRoute::Options options;
    options.requestedWidth = 300;
    // The height is captured by value, so the callback stays valid even if it is called after
    // open() has returned.
    options.content = [contentHeight](QWidget*) {
      auto* content = new QWidget;
      content->setFixedHeight(contentHeight);
      return content;
    };
    auto* route = new MgPopoverRoute(opener, options);
    OverlayHost::of(&root)->insert(route);
    return route;
  }
};

TEST(MgPopoverRouteTest, OpensAboveNearTheBottomAndRevealsAtThreeTenths) {
  QfMotion::setPlatformReduceMotion(true);
  PopoverFixture f;
  MgPopoverRoute* route = f.open(QRect(100, 500, 80, 30), 200);  // the surface adds no margin
  EXPECT_FALSE(route->animates());
  // Below would need 530 + 4 + 200 = 734, past the limit of 592, so the panel sits above at 500 -
  // 4 - 200 = 296.
  EXPECT_EQ(route->panel()->geometry(), QRect(100, 296, 300, 200));
  // Progress is set by hand, so the check does not depend on timing. Height and opacity follow
  // separate curves, and both are read at the same instant.
  route->setProgress(0.3);
  EXPECT_EQ(route->panel()->height(), static_cast<int>(std::ceil(200 * unrollCurve(0.3))));
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(route->panel()->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_NEAR(effect->opacity(), easeOutCurve(0.5), 1e-6);  // half way along its curve
  route->setProgress(1);
  // At full progress the effect is removed altogether, not left in place at opacity 1.
  EXPECT_EQ(route->panel()->graphicsEffect(), nullptr);
  EXPECT_EQ(route->panel()->height(), 200);
  // A press on the barrier closes it.
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(route->isFinished());
  QfMotion::setPlatformReduceMotion(false);
}

TEST(MgPopoverRouteTest, AnimatesUnlessMotionWasReducedAtOpening) {
  PopoverFixture f;
  // Relies on reduced motion being off, the state in which the test above leaves it.
  EXPECT_TRUE(f.open(QRect(10, 10, 40, 20), 50)->animates());
}

TEST(PhotoViewerOverlaysTest, ScrimBarAndTapArea) {
  const QfScrimDecoration bottom = QfPhotoViewer::scrimDecoration(false);
  // QColor::rgb() reports an opaque alpha, so this compares the colour alone, and the opacity is
  // checked separately on the next line.
  EXPECT_EQ(bottom.start.toQColor().rgb(), QColor(0x22, 0x22, 0x22).rgb());
  EXPECT_DOUBLE_EQ(bottom.start.a, 0.72);
  EXPECT_DOUBLE_EQ(bottom.end.a, 0);
  EXPECT_FALSE(bottom.fromTop);
  EXPECT_TRUE(QfPhotoViewer::scrimDecoration(true).fromTop);

  QfPhotoViewerBottomBar bar(new QLabel(QStringLiteral("caption")));
  bar.setSafeArea(QMargins(1, 50, 2, 3));
  // The safe area adds to the bar's own padding at the left, right and bottom: 16 + 1, 16 + 2 and
  // 4 + 3. The 50 at the top is ignored, which leaves 16.
  EXPECT_EQ(bar.layout()->contentsMargins(), QMargins(17, 16, 18, 7));  // the top is not safe

  int taps = 0;
  QWidget root;
  auto* page = new QLabel(QStringLiteral("page"));
  auto* area = new QfPhotoViewerPageTapArea([&] { ++taps; }, page, &root);
  area->resize(200, 100);
  root.show();
  // The press goes to the page, not the area around it. A plain label ignores mouse presses, so
  // they still have to count as taps for its parent.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(taps, 1);
}

TEST(AccountAvatarTest, ShowsThePhotoOfTheCurrentKeyOnceDecoded) {
  // Without a known ratio 3 is used, 28 * 3 = 84. A fractional result is rounded up: 27 * 1.5 =
  // 40.5 gives 41.
  EXPECT_EQ(avatarDecodeWidth(std::nullopt, 28), 84);
  EXPECT_EQ(avatarDecodeWidth(1.5, 27), 41);

  // The directory is deleted with this object. It is declared before the avatar, so the files
  // outlast the widget that reads them.
  QTemporaryDir dir;
  const QString photo = dir.filePath(QStringLiteral("photo.png"));
  QImage image(300, 300, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(photo));
  const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();

  AccountAvatar avatar(28);
  EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::empty);
  AccountAvatarState state;
  state.record = AccountAvatarState::PhotoRecord{QStringLiteral("k2"), false, QStringLiteral("AB")};
  state.downloadedFile = photo;
  state.downloadedKey = QStringLiteral("k1");  // an older key's download
  avatar.setState(state);
  EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::placeholder);

  // The spy must exist before the state that starts decoding, or a quick signal could be missed.
  QSignalSpy decoded(&avatar, &AccountAvatar::photoDecoded);
  state.downloadedKey = QStringLiteral("k2");
  avatar.setState(state);
  EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::placeholder);  // until decoded
  ASSERT_TRUE(decoded.wait(5000));
  EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::photo);
  EXPECT_EQ(avatar.photo().width(), 84);  // no screen: a ratio of 3

  state.record->hidden = true;
  avatar.setState(state);
  EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::placeholder);

  state.record->hidden = false;
  // The key stays k2 and just the file differs, which must still start a new decode. The signal
  // arrives for the failed picture as well, and the earlier photo must not stay on show.
  state.downloadedFile = broken;
  avatar.setState(state);
  ASSERT_TRUE(decoded.wait(5000));
  EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::placeholder);
}

}  // namespace
