/*
 * Paints a sheet of timeline tiles, one for each combination of look and picture state, with a
 * sample drag picture below them. The page builder describes the tiles as data: small lambdas each
 * change one aspect of a look, and a helper applies them to a common starting look. The widget
 * takes its fixed size from the number of samples and draws everything in its paint event, using
 * generated gradients in place of photographs. Constructor and paint event share the same grid
 * arithmetic, so a change to one has to be made in the other.
 */
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/views/grid/tile_drag_feedback.h"
#include "app/views/grid/tile_painter.h"
#include "tools/gallery/gallery_pages.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <vector>

namespace vellora::gallery {

using views::TileLook;
using views::TilePainter;
using views::TilePicture;

namespace {

constexpr int kTilesPageTile = 150;
constexpr int kTilesPageGap = 2;

// A made-up photograph: a sky-to-field gradient in one hue.
QImage tilesPagePicture(int hue, int edge, double dpr) {
  // The edge is in logical pixels and the image in device pixels: 150 at a ratio of 1.5 gives 225.
  QImage image(int(std::lround(edge * dpr)), int(std::lround(edge * dpr)),
               QImage::Format_ARGB32_Premultiplied);
  // Has to come before the painter is created. From then on the painter works in logical units, so
  // the drawing below can use the edge length unscaled.
  image.setDevicePixelRatio(dpr);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, edge);
  sky.setColorAt(0, QColor::fromHsv(hue, 90, 245));
  sky.setColorAt(0.6, QColor::fromHsv(hue, 140, 200));
  // The remainder keeps the hue within 0 to 359, as fromHsv requires: 330 + 60 = 390 becomes 30.
  sky.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 160, 110));
  p.fillRect(QRectF(0, 0, edge, edge), sky);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor::fromHsv((hue + 180) % 360, 60, 250));
  p.setPen(Qt::NoPen);
  // For an edge of 150 this is a disc of radius 15 around (105, 45), in the hue opposite to the
  // sky.
  p.drawEllipse(QPointF(edge * 0.7, edge * 0.3), edge * 0.1, edge * 0.1);
  return image;
}

// An aggregate filled by position in the sample list, so reordering the fields changes what those
// entries mean.
struct TileSample {
  const char* caption;
  TileLook look;
  TilePicture state;
  int hue;
};

// Tiles in every state the grid paints, in rows, each under its caption.
class TileStates : public QWidget {
 public:
  explicit TileStates(std::vector<TileSample> samples) : samples_(std::move(samples)) {
    const int columns = 5;
    // Rounds up, so a partly filled last row still counts: 15 samples give 19 / 5 = 3 rows, and 16
    // would give 4.
    const int rows = int((samples_.size() + columns - 1) / columns);
    // With 15 samples the size is 5 * 152 + 120 = 880 by 3 * 178 + 110 = 644. The extra 110 below
    // the rows is for the drag picture and its caption.
    setFixedSize(columns * (kTilesPageTile + kTilesPageGap) + 120,
                 rows * (kTilesPageTile + 28) + 110);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const TilePainter tiles(this);
    const double dpr = devicePixelRatioF();
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      const TileSample& s = samples_[i];
      // The 5 has to match the column count in the constructor. Sample 7 goes to column 2 of row
      // 1, at left 304 and top 178 + 22 = 200; the 22 leaves room for its caption, which starts 20
      // above the tile.
      const QRectF tile((kTilesPageTile + kTilesPageGap) * double(i % 5),
                        (kTilesPageTile + 28) * double(i / 5) + 22, kTilesPageTile, kTilesPageTile);
      kit::drawStyledText(p, QRectF(tile.left(), tile.top() - 20, tile.width(), 18),
                          QString::fromUtf8(s.caption), kit::QfTypography::secondary12(this));
      const QImage picture = tilesPagePicture(s.hue, kTilesPageTile, dpr);
      // The picture is passed for loading and failed tiles too, so the state alone tells the
      // painter what to make of it. It is a local, so the pointer holds just for this call.
      tiles.paint(p, tile, s.look, s.state, &picture);
    }
    // The drag picture of 1,200 items under the last row.
    const double top = (kTilesPageTile + 28) * double((samples_.size() + 4) / 5) + 4;
    QList<QImage> pictures;
    for (int hue : {200, 30, 120}) pictures << tilesPagePicture(hue, kTilesPageTile, dpr);
    kit::drawStyledText(p, QRectF(0, top, 300, 18), QStringLiteral("Drag picture, 1200 items"),
                        kit::QfTypography::secondary12(this));
    // The count is separate from the list: three pictures stand for 1200 items.
    p.drawImage(QPointF(0, top + 20), views::TileDragFeedback::paint(pictures, 1200, this, dpr));
  }

 private:
  std::vector<TileSample> samples_;
};

// Takes plain function pointers, so the lambdas passed in must not capture anything. They run in
// the order given, and a later change wins: the raw one replaces the JPEG label set here.
TileLook tilesPageLook(std::initializer_list<void (*)(TileLook&)> changes) {
  TileLook look;
  look.typeLabel = QStringLiteral("JPEG");
  for (auto change : changes) change(look);
  return look;
}

}  // namespace

QWidget* buildViewsGridTilesPage() {
  using enum TilePicture;
  const auto selected = [](TileLook& l) { l.selected = true; };
  const auto focused = [](TileLook& l) { l.focused = true; };
  const auto hovered = [](TileLook& l) { l.hovered = true; };
  const auto unavailable = [](TileLook& l) { l.unavailable = true; };
  const auto favourite = [](TileLook& l) { l.favourite = true; };
  const auto video = [](TileLook& l) {
    l.video = true;
    l.duration = QStringLiteral("1:02:05");
  };
  const auto cloud = [](TileLook& l) { l.cloudBadge = true; };
  const auto raw = [](TileLook& l) { l.typeLabel = QStringLiteral("RAW"); };
  // Goes further than a failed picture: the look itself says that no thumbnail can be shown, and
  // the label names the type instead.
  const auto unsupported = [](TileLook& l) {
    l.canShowThumbnail = false;
    l.typeLabel = QStringLiteral("XYZ");
  };
  const auto shortVideo = [](TileLook& l) {
    l.video = true;
    l.duration = QStringLiteral("0:00");
  };
  // The fifteen entries fill three rows of five in this order. The last five pair a loading or
  // failed state with different looks, to show what appears when there is no picture.
  return new TileStates({
      {"Plain", tilesPageLook({}), ready, 210},
      {"Hovered", tilesPageLook({hovered}), ready, 20},
      {"Selected", tilesPageLook({selected}), ready, 120},
      {"Focused", tilesPageLook({focused}), ready, 280},
      {"Selected and focused", tilesPageLook({selected, focused}), ready, 50},
      {"Favourite video", tilesPageLook({favourite, video}), ready, 170},
      {"Cloud only, badge on", tilesPageLook({video, cloud}), ready, 330},
      {"Favourite photo in the cloud", tilesPageLook({favourite, cloud}), ready, 90},
      {"Video of 0 s", tilesPageLook({shortVideo}), ready, 240},
      {"Unavailable", tilesPageLook({unavailable}), ready, 0},
      {"Loading", tilesPageLook({}), loading, 0},
      {"No picture (raw)", tilesPageLook({raw}), failed, 0},
      {"Unavailable, no picture", tilesPageLook({unavailable}), failed, 0},
      {"Not a picture", tilesPageLook({unsupported}), failed, 0},
      {"Video without picture", tilesPageLook({video, selected}), failed, 0},
  });
}

}  // namespace vellora::gallery
