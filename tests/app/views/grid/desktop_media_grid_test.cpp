#include "app/views/grid/desktop_media_grid.h"

#include "app/core/worker.h"
#include "app/kit/mg/selection_model.h"
#include "app/library/images/image_cache.h"
#include "app/shell/section_navigation.h"
#include "app/views/grid/grid_controller.h"
#include "app/views/grid/tile_thumbnails.h"
#include "tests/app/views/grid/generated_items.h"
#include "tests/app/views/grid/grid_frames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>

using namespace vellora;
using namespace vellora::views;
using library::IndexItemList;
using library::MediaEntry;

namespace {

// A tile picture of one colour per item, made on the workers; counts what was made where.
struct PictureLog {
  std::atomic<int> made{0};
  std::atomic<int> madeOnUiThread{0};
};

QColor colourOf(const QString& key) {
  return QColor::fromHsv(int(qHash(key) % 360), 200, 220);
}

class ColourPicture final : public images::ImageProvider {
 public:
  ColourPicture(std::shared_ptr<PictureLog> log, QString key)
      : log_(std::move(log)), key_(std::move(key)) {}
  images::ImageKey key() const override { return images::ImageKey::of(key_, u"ColourPicture"_qs); }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<ColourPicture>(*this);
  }
  QCoro::Task<images::DecodedImage> load(QThreadPool& workers) const override {
    const auto log = log_;
    const QColor colour = colourOf(key_);
    // Named, so that GCC 12 does not destroy the awaited temporary twice.
    auto making = core::runIn(&workers, [log, colour] {
      ++log->made;
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++log->madeOnUiThread;
      QImage image(600, 400, QImage::Format_RGB32);
      image.fill(colour);
      return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
    });
    co_return co_await std::move(making);
  }

 private:
  std::shared_ptr<PictureLog> log_;
  QString key_;
};

class ColourPictures final : public TileImageSource {
 public:
  std::unique_ptr<images::ImageProvider> thumbnail(const MediaEntry& item, int) const override {
    return std::make_unique<ColourPicture>(log, item.key());
  }
  std::shared_ptr<PictureLog> log = std::make_shared<PictureLog>();
};

// Paints frames until `done`, waking for each picture that arrives (or fails) rather than on a
// clock, so that a slow machine only makes the wait longer: at most `pictures` arrivals are
// waited for, each at most 60 s.
bool paintUntil(QWidget* viewport, TileThumbnails& thumbnails, int pictures,
                const std::function<bool()>& done) {
  QSignalSpy arrived(&thumbnails, &TileThumbnails::pictureReady);
  for (int i = 0; i <= pictures; ++i) {
    viewport->repaint();
    QCoreApplication::processEvents();
    if (done()) return true;
    if (arrived.count() == 0 && !arrived.wait(60'000)) return done();
    arrived.clear();
  }
  return done();
}

void runFrame(DesktopMediaGrid& grid) {
  vellora::views::testing::runGridFrame(grid);
}

class MediaGridTest : public ::testing::Test {
 protected:
  MediaGridTest() {
    grid.resize(1000, 640);
    grid.setItems(items);
    grid.show();
  }

  void frame() { runFrame(grid); }
  void scrollTo(int offset) {
    grid.verticalScrollBar()->setValue(offset);
    frame();
  }
  double topOf(int index) { return grid.tileRect(index).value_or(QRectF(0, -1e9, 0, 0)).top(); }
  QString keyOf(int index) const { return items[std::size_t(index)].key(); }

  IndexItemList items =
      generated::generatedList(3000, 90, QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
  images::ImageCache cache;
  ColourPictures pictures;
  TileThumbnails thumbnails{cache, pictures};
  kit::SelectionModel selection;
  DesktopMediaGrid grid{selection, thumbnails};
};

}  // namespace

TEST(ThumbnailTier, CoversTheTileInDevicePixels) {
  struct Case {
    double tile, dpr;
    int tier;
  };
  const Case cases[] = {{128, 2, 256}, {176, 2, 384}, {96, 1, 256}, {256, 1, 256},
                        {193, 2, 512}, {320, 1, 384}, {320, 2, 512}};
  for (const Case& c : cases) EXPECT_EQ(thumbnailTier(c.tile, c.dpr), c.tier) << c.tile;
}

// A zoom step keeps the reader's place: the focused item's row when it shows, else the item 45
// px below the top at the same depth in its row; a grid at the top stays at the top.
TEST_F(MediaGridTest, ZoomKeepsThePlace) {
  frame();
  scrollTo(20000);
  const double offset = grid.scrollOffset();
  const std::shared_ptr<const GridLayout> before = grid.layout();
  const int anchor = *before->itemAtOffset(offset + 45);
  const double depth = offset + 45 - before->offset(before->rowOfItem(anchor));

  grid.setTileSize(240);
  frame();
  const std::shared_ptr<const GridLayout> after = grid.layout();
  ASSERT_NE(after, before);
  ASSERT_NE(after->columns(), before->columns());
  const double newDepth = depth * after->stride() / before->stride();
  EXPECT_NEAR(after->offset(after->rowOfItem(anchor)) + newDepth - grid.scrollOffset(), 45, 1);

  // The focused item, shown in the middle, keeps its distance from the top.
  const int focused = *after->itemAtOffset(grid.scrollOffset() + 300);
  selection.setSelection({}, std::nullopt, keyOf(focused));
  const double top = topOf(focused);
  grid.setTileSize(176);
  frame();
  EXPECT_NEAR(topOf(focused), top, 1);

  scrollTo(0);
  selection.setSelection({});
  grid.setTileSize(96);
  frame();
  EXPECT_EQ(grid.scrollOffset(), 0);
}

// Only a new width, column count or list lays out again; the height alone keeps the layout.
TEST_F(MediaGridTest, OnlyWidthColumnsOrItemsLayOutAgain) {
  frame();
  const std::shared_ptr<const GridLayout> first = grid.layout();
  const int builds = grid.layoutBuilds();
  grid.resize(1000, 300);
  frame();
  EXPECT_EQ(grid.layout(), first);
  grid.setTileSize(180);  // the same five columns
  frame();
  EXPECT_EQ(grid.layout(), first);
  grid.setItems(items);  // the same list
  frame();
  EXPECT_EQ(grid.layoutBuilds(), builds);
  grid.resize(1001, 300);
  frame();
  EXPECT_NE(grid.layout(), first);
  EXPECT_EQ(grid.layoutBuilds(), builds + 1);
}

// Items added above the anchor keep the anchor item in place; a list a load extended is laid
// out by its added items; items that left are dropped from the selection after the frame.
TEST_F(MediaGridTest, NewListsKeepThePlaceAndPruneTheSelection) {
  frame();
  scrollTo(15000);
  const int anchor = *grid.layout()->itemAtOffset(grid.scrollOffset() + 45);
  const double top = topOf(anchor);
  const QString anchorKey = keyOf(anchor);

  std::vector<MediaEntry> newer =
      generated::generatedItems(7, 1, QDateTime(QDate(2026, 6, 1), QTime(12, 0)), 99);
  for (MediaEntry& e : newer) {
    MediaEntry::Fields f = e.fields();
    f.key = u"c:new-"_qs + f.name;
    e = MediaEntry(f);
  }
  const IndexItemList inserted = items.merged(newer);
  grid.setItems(inserted);
  frame();
  const int moved = *grid.indexOfKey(anchorKey);
  EXPECT_EQ(moved, anchor + 7);
  EXPECT_NEAR(topOf(moved), top, 1);

  const std::vector<MediaEntry> all = inserted.toVector();
  const QString a = all[10].key(), b = all[11].key(), c = all[12].key();
  selection.setSelection({a, b, c}, a, b);
  grid.setItems(inserted.without({b}));
  grid.viewport()->repaint();
  EXPECT_EQ(selection.selected().size(), 3);  // not before the frame ends
  QCoreApplication::processEvents();
  EXPECT_EQ(selection.selected(), (QSet<QString>{a, c}));
  EXPECT_EQ(selection.anchor(), a);
  EXPECT_EQ(selection.focus(), std::nullopt);
}

TEST_F(MediaGridTest, RemembersAndRevealsItems) {
  // The section's remembered item is focused and shown once the items are known.
  DesktopMediaGrid fresh{selection, thumbnails};
  fresh.resize(1000, 640);
  fresh.setPendingReveal(keyOf(2500));
  fresh.setItems(items);
  fresh.show();
  runFrame(fresh);
  EXPECT_EQ(selection.focus(), keyOf(2500));
  ASSERT_TRUE(fresh.tileRect(2500));
  EXPECT_GE(fresh.tileRect(2500)->top(), 44);
  EXPECT_LE(fresh.tileRect(2500)->bottom(), 640);
  fresh.hide();

  // Closing the viewer on item 10 after a selection of three: only item 10, revealed.
  frame();
  shell::SectionNavigation navigation;
  GridController controller;
  controller.attach(&grid);
  selection.setSelection({keyOf(0), keyOf(1), keyOf(2)}, keyOf(0), keyOf(2));
  scrollTo(30000);
  focusItem(navigation, selection, keyOf(10));
  EXPECT_EQ(navigation.openItem(), keyOf(10));
  EXPECT_EQ(selection.selected().size(), 3);
  revealFocusedItem(navigation, selection, controller);
  frame();
  EXPECT_EQ(navigation.openItem(), std::nullopt);
  EXPECT_EQ(selection.selected(), QSet<QString>{keyOf(10)});
  EXPECT_EQ(selection.focus(), keyOf(10));
  ASSERT_TRUE(grid.tileRect(10));
  EXPECT_GE(grid.tileRect(10)->top(), 0);

  // With nothing selected only the focus moves.
  selection.setSelection({});
  scrollTo(30000);
  focusItem(navigation, selection, keyOf(40));
  revealFocusedItem(navigation, selection, controller);
  frame();
  EXPECT_TRUE(selection.selected().isEmpty());
  EXPECT_EQ(selection.focus(), keyOf(40));
  EXPECT_TRUE(grid.tileRect(40));
}

// Tiles show their pictures, cut on the workers; a frame only copies pixels.
TEST_F(MediaGridTest, TilesShowTheirPicturesCutOffTheUiThread) {
  frame();
  ASSERT_TRUE(paintUntil(grid.viewport(), thumbnails, int(grid.visibleKeys().size()), [&] {
    return thumbnails.loading() == 0 && thumbnails.waiting() == 0 && thumbnails.cutCount() > 0;
  }));
  const QImage shot = grid.viewport()->grab().toImage();
  for (int index : {0, 3, 7}) {
    const QRectF tile = *grid.tileRect(index);
    EXPECT_EQ(shot.pixelColor(tile.center().toPoint()).rgb(), colourOf(keyOf(index)).rgb())
        << index;
  }
  EXPECT_EQ(thumbnails.cutsOnUiThread(), 0);
  EXPECT_EQ(pictures.log->madeOnUiThread, 0);
  EXPECT_EQ(thumbnails.cutCount(), int(grid.visibleKeys().size()));
}

// A fling past thousands of rows leaves no backlog: only the tiles of the last frame load (a
// picture already decoded for a tile that left is still cut and kept, however late).
TEST_F(MediaGridTest, AFlingLeavesNoBacklog) {
  frame();
  for (int offset = 0; offset < 60000; offset += 700) scrollTo(offset);
  EXPECT_LE(thumbnails.fetching() + thumbnails.waiting(), int(grid.visibleKeys().size()));
  EXPECT_LE(thumbnails.loading(), TileThumbnails::kMaxLoading);
  ASSERT_TRUE(paintUntil(grid.viewport(), thumbnails,
                         int(grid.visibleKeys().size()) + TileThumbnails::kMaxLoading,
                         [&] { return thumbnails.loading() == 0 && thumbnails.waiting() == 0; }));
  EXPECT_LT(pictures.log->made, 3 * TileThumbnails::kMaxLoading * 90);
}
