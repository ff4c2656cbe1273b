#include "app/kit/base/day_label_messages.h"
#include "app/kit/qf/palette.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/tile_drag_feedback.h"
#include "app/views/grid/tile_painter.h"
#include "app/views/grid/tile_texts.h"
#include "tests/app/views/grid/grid_rig.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPainter>

#include <chrono>
#include <cmath>

using namespace vellora;
using namespace vellora::views;
using library::MediaEntry;
using library::MediaKind;
using library::MediaOrigin;
using rig::GridRig;
using namespace std::chrono_literals;

namespace {

MediaEntry entry(int n, QString name, MediaKind kind = MediaKind::image,
                 MediaOrigin origin = MediaOrigin::device,
                 std::chrono::milliseconds duration = 0ms) {
  MediaEntry::Fields f;
  f.key = origin == MediaOrigin::cloud ? QStringLiteral("c:cloud%1").arg(n)
                                       : QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0'));
  f.kind = kind;
  f.takenTime = QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(-3600 * n);
  f.name = std::move(name);
  f.origin = origin;
  f.duration = duration;
  return MediaEntry(f);
}

// Whether two colours differ by at most `tolerance` in every channel.
bool near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(TileTexts, TypeBadge) {
  const std::pair<const char*, const char*> cases[] = {
      {"IMG_1.CR3", "RAW"}, {"a.JPEG", "JPEG"}, {"scan.tif", "TIFF"}, {"clip.mov", "MOV"},
      {"x.tiff", "TIFF"},   {"b.jpg", "JPEG"},  {".hidden", ""},      {"no dot", ""},
      {"dir.d/file", ""},   {"end.", ""},       {"p.heic", "HEIC"}};
  for (const auto& [name, badge] : cases) {
    EXPECT_EQ(mediaTypeBadge(QString::fromUtf8(name)), QString::fromUtf8(badge)) << name;
  }
}

TEST(TileTexts, ClockDuration) {
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {42900ms, "0:42"}, {3725000ms, "1:02:05"}, {-5000ms, "0:00"},       {0ms, "0:00"},
      {7000ms, "0:07"},  {750000ms, "12:30"},    {36000000ms, "10:00:00"}};
  for (const auto& [duration, text] : cases) {
    EXPECT_EQ(formatClockDuration(duration), QString::fromUtf8(text)) << duration.count();
  }
}

TEST(TileTexts, CanShowThumbnail) {
  EXPECT_TRUE(canShowThumbnail(entry(1, u"IMG_1.CR3"_qs)));
  EXPECT_TRUE(canShowThumbnail(entry(2, QString())));
  EXPECT_TRUE(canShowThumbnail(entry(3, u"notes.txt"_qs, MediaKind::image, MediaOrigin::cloud)));
  EXPECT_FALSE(canShowThumbnail(entry(4, u"notes.txt"_qs)));
}

class GridTilesTest : public ::testing::Test {
 protected:
  // A row of five: two pictures, a favourite cloud-only video, a raw file with no picture and
  // a file of a kind the library does not show.
  static library::IndexItemList tileItems() {
    return library::IndexItemList(std::vector<MediaEntry>{
        entry(0, u"a.jpg"_qs), entry(1, u"b.jpg"_qs),
        entry(2, QString(), MediaKind::video, MediaOrigin::cloud, 42900ms),
        entry(3, u"IMG_1.CR3"_qs), entry(4, u"notes.xyz"_qs), entry(5, u"c.jpg"_qs)});
  }

  GridTilesTest() {
    rig.grid.setFavourites({rig.keyOf(2)});
    waitForPictures();
  }

  void waitForPictures() {
    ASSERT_TRUE(rig::spinUntil([&] {
      rig.frame();
      return rig.thumbnails.loading() == 0 && rig.thumbnails.waiting() == 0 &&
             rig.thumbnails.keptCount() >= 3 && rig.thumbnails.failed(rig.keyOf(3), edge());
    }));
  }
  int edge() const {
    return int(std::lround(rig.grid.layout()->tileExtent() * rig.grid.devicePixelRatioF()));
  }
  QImage shot() { return rig.grid.viewport()->grab().toImage(); }
  QColor accent() { return kit::QfPalette::of(&rig.grid).accent().toQColor(); }
  QColor background() { return kit::QfPalette::of(&rig.grid).background().toQColor(); }
  QColor at(const QImage& image, QPointF p) { return image.pixelColor(p.toPoint()); }
  void focusGrid() {
    QApplication::setActiveWindow(&rig.window);
    rig.grid.setFocus();
    ASSERT_TRUE(rig::spinUntil([&] { return rig.grid.hasFocus(); }));
  }

  // Five columns of 190 px tiles (whole pixels); the raw file has no picture to give.
  GridRig rig{tileItems(), QSize(986, 480), {tileItems()[3].key()}};
};

// Borders and marks of the selected, the focused, and the selected and focused tile.
TEST_F(GridTilesTest, SelectionAndFocusPixels) {
  focusGrid();
  rig.selection.setSelection(rig.keys({0, 5}), rig.keyOf(0), rig.keyOf(1));
  rig.frame();
  QImage image = shot();
  const QColor picture0 = rig::colourOf(rig.keyOf(0));
  const QColor picture1 = rig::colourOf(rig.keyOf(1));

  // Selected: 3 px of accent, then the picture; the mark filled with the accent.
  const QRectF selected = rig.tile(0);
  const double y = selected.center().y();
  for (int x = 0; x < 3; ++x) EXPECT_TRUE(near(at(image, {selected.left() + x, y}), accent())) << x;
  EXPECT_TRUE(near(at(image, {selected.left() + 3, y}), picture0));
  const QRectF mark = *rig.grid.elementRect(u"desktop-tile-mark-"_qs + rig.keyOf(0));
  EXPECT_EQ(mark, QRectF(selected.left() + 4, selected.top() + 4, 20, 20));
  EXPECT_TRUE(near(at(image, mark.topLeft() + QPointF(2, 10)), accent()));

  // Focused, not selected: 2 px, then the picture; the mark empty (no accent in it).
  const QRectF focused = rig.tile(1);
  for (int x = 0; x < 2; ++x) EXPECT_TRUE(near(at(image, {focused.left() + x, y}), accent())) << x;
  EXPECT_TRUE(near(at(image, {focused.left() + 2, y}), picture1));
  const QRectF emptyMark = *rig.grid.elementRect(u"desktop-tile-mark-"_qs + rig.keyOf(1));
  EXPECT_FALSE(near(at(image, emptyMark.center()), accent(), 40));
  EXPECT_FALSE(near(at(image, emptyMark.center()), picture1));
  EXPECT_FALSE(rig.grid.elementRect(u"desktop-tile-mark-"_qs + rig.keyOf(4))) << "no mark";

  // Both: the 3 px border and, inset 3, 1 px of the background.
  rig.selection.setSelection(rig.keys({0}), rig.keyOf(0), rig.keyOf(0));
  rig.frame();
  image = shot();
  for (int x = 0; x < 3; ++x) EXPECT_TRUE(near(at(image, {selected.left() + x, y}), accent())) << x;
  EXPECT_TRUE(near(at(image, {selected.left() + 3, y}), background()));
  EXPECT_TRUE(near(at(image, {selected.left() + 4, y}), picture0));
  EXPECT_TRUE(near(at(image, {focused.left(), y}), picture1)) << "the old focus lost its ring";
}

// An unavailable item is dimmed under a warning badge; a picture that cannot be had shows the
// type label; a file the library does not show has a placeholder from the start.
TEST_F(GridTilesTest, UnavailableAndPlaceholders) {
  rig.grid.setUnavailable([&](const QString& key) { return key == rig.keyOf(5); });
  rig.frame();
  const QImage image = shot();
  const QRectF dim = rig.tile(5);
  const QColor fill = tileBackgroundOf(kit::QfPalette::of(&rig.grid)).toQColor();
  const QColor picture = rig::colourOf(rig.keyOf(5));
  const auto mix = [&](int a, int b) { return int(std::lround(0.45 * a + 0.55 * b)); };
  const QColor dimmed(mix(picture.red(), fill.red()), mix(picture.green(), fill.green()),
                      mix(picture.blue(), fill.blue()));
  EXPECT_TRUE(near(at(image, dim.center()), dimmed, 4))
      << at(image, dim.center()).name().toStdString();
  const QRectF warning = TilePainter::warningRect(dim);
  EXPECT_EQ(warning.topRight(), dim.topRight() + QPointF(-4, 4));
  EXPECT_FALSE(near(at(image, warning.topLeft() + QPointF(1, 1)), dimmed, 10)) << "the badge box";

  // The raw file failed: its placeholder reads RAW. Drawn on its own, the same pixels.
  const auto placeholder = [&](const QString& label, bool video) {
    QImage out(image.size(), image.format());
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::black);
    QPainter painter(&out);
    TilePainter(&rig.grid).paintPlaceholder(painter, rig.tile(3), video, label);
    return out.copy(rig.tile(3).toAlignedRect());
  };
  const QImage raw = image.copy(rig.tile(3).toAlignedRect());
  EXPECT_EQ(raw, placeholder(u"RAW"_qs, false));
  EXPECT_NE(raw, placeholder(QString(), false));
  EXPECT_EQ(rig.grid.tileLook(4).typeLabel, u"XYZ"_qs);
  EXPECT_FALSE(rig.grid.tileLook(4).canShowThumbnail);

  // After a revision of the library the failed picture is asked for again.
  rig.pictures.failing.clear();
  rig.grid.setRevision(1);
  ASSERT_TRUE(rig::spinUntil([&] {
    rig.frame();
    return rig.thumbnails.find(rig.keyOf(3), edge()) != nullptr;
  }));
  EXPECT_TRUE(near(at(shot(), rig.tile(3).center()), rig::colourOf(rig.keyOf(3))));
}

// A favourite cloud-only video: heart, duration and (with the setting) the cloud glyph; the
// screen reader hears all of it, the cloud even with the setting off.
TEST_F(GridTilesTest, BadgesAndTheTileLabel) {
  const QString key = rig.keyOf(2);
  EXPECT_FALSE(rig.grid.elementRect(u"desktop-tile-cloud-"_qs + key)) << "badges off";
  const kit::RelativeDateFormatter dates =
      kit::relativeDateFormatterOf(&rig.grid, l10n::TimeFormat::full, QDateTime::currentDateTime());
  const QString date = dates.formatDateTime(rig.items[2].takenTime());
  EXPECT_EQ(rig.grid.tileLabel(2),
            u"Video, 0:42, "_qs + date + u", Favorite, only in the cloud"_qs);

  rig.grid.setCloudBadges(true);
  rig.frame();
  const std::optional<QRectF> cloud = rig.grid.elementRect(u"desktop-tile-cloud-"_qs + key);
  ASSERT_TRUE(cloud);
  EXPECT_EQ(cloud->size(), QSizeF(12, 12));
  EXPECT_TRUE(rig.tile(2).contains(*cloud));
  EXPECT_GT(cloud->top(), rig.tile(2).center().y()) << "along the bottom";
  EXPECT_FALSE(rig.grid.elementRect(u"desktop-tile-cloud-"_qs + rig.keyOf(0)));

  rig.grid.setUnavailable([&](const QString& k) { return k == rig.keyOf(0); });
  const QString photo = dates.formatDateTime(rig.items[0].takenTime());
  EXPECT_EQ(rig.grid.tileLabel(0), u"Photo, "_qs + photo + u", unavailable"_qs);
}

// The tiles in view are the viewport's accessibility children, keyed by item, with their
// state and the action that opens them.
TEST_F(GridTilesTest, TilesAreAccessibilityChildren) {
  std::vector<QString> opened;
  rig.grid.setActivateItem([&](const MediaEntry& item) { opened.push_back(item.key()); });
  rig.selection.setSelection(rig.keys({1}), rig.keyOf(1), rig.keyOf(1));
  rig.frame();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rig.grid.viewport());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 6);
  for (int i = 0; i < 6; ++i) {
    QAccessibleInterface* tile = list->child(i);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->text(QAccessible::UserText), u"desktop-tile-"_qs + rig.keyOf(i));
    EXPECT_EQ(tile->text(QAccessible::Name), rig.grid.tileLabel(i));
    EXPECT_EQ(tile->state().selected, i == 1) << i;
    EXPECT_EQ(list->indexOfChild(tile), i);
  }
  QAccessibleInterface* third = list->child(2);
  EXPECT_EQ(third->rect().size(), rig.tile(2).toAlignedRect().size());
  third->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened, std::vector<QString>{rig.keyOf(2)});
}

// The picture under the pointer: the first three items' pictures, the first on top, and the
// count.
TEST_F(GridTilesTest, DragFeedback) {
  QList<QImage> pictures;
  for (int i = 0; i < 3; ++i) pictures << *rig.thumbnails.find(rig.keyOf(i == 2 ? 5 : i), edge());
  const QImage image = TileDragFeedback::paint(pictures, 1200, &rig.grid, 1);
  EXPECT_EQ(image.size(), QSize(92, 88));
  const auto colourAt = [&](QPoint p) { return image.pixelColor(p); };
  EXPECT_TRUE(
      near(colourAt(TileDragFeedback::thumbnailRect(0).center()), rig::colourOf(rig.keyOf(0))));
  // What the ones above leave (their shadows darken it a little).
  EXPECT_TRUE(near(colourAt(TileDragFeedback::thumbnailRect(1).topLeft() + QPoint(61, 30)),
                   rig::colourOf(rig.keyOf(1)), 30));
  EXPECT_TRUE(near(colourAt(TileDragFeedback::thumbnailRect(2).topLeft() + QPoint(30, 61)),
                   rig::colourOf(rig.keyOf(5)), 30));
  const std::pair<qint64, const char*> counts[] = {
      {1200, "1200"}, {999999, "999999"}, {1000000, "999999+"}};
  for (const auto& [count, text] : counts) {
    EXPECT_EQ(TileDragFeedback::countText(count), QString::fromUtf8(text));
  }
}
