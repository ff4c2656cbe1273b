#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vellora::kit {
class ShimmerScope;
}

namespace vellora::views {

// Where the skeleton's squares go in an area: the grid's columns for the tile size, the cell
// edge, and how many rows (at most 12, none when there is no room for a cell).
struct SkeletonGeometry {
  int columns = 0;
  double cell = 0;
  int rows = 0;

  bool operator==(const SkeletonGeometry&) const = default;
};

// The placeholder of a section that is loading: rows of grey squares where the grid's tiles
// will be, as the grid lays them out for the tile size (2 px apart, from 12 px at the left, 16
// at the right and 44 from the top, where the first day header goes), clipped to the area.
// The squares take the colours and band of the nearest shimmer scope (following its changes,
// such as the band stopping under reduced motion), the tiles' empty fill without one. Painted as
// one surface (no widget per square); hidden from screen readers. UI thread only.
class SectionSkeleton : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 12;
  static constexpr double kLeft = 12;
  static constexpr double kRight = 16;
  static constexpr double kTop = 44;
  static constexpr double kGap = 2;

  static SkeletonGeometry geometryFor(double width, double height, double tileSize);

  explicit SectionSkeleton(int tileSize, QWidget* parent = nullptr);

  void setTileSize(int tileSize);
  int tileSize() const { return tileSize_; }
  SkeletonGeometry geometry() const { return geometryFor(width(), height(), tileSize_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void followAnimation(bool on);

  int tileSize_;
  QPointer<kit::ShimmerScope> scope_;
  QPointer<QVariantAnimation> animation_;
  QMetaObject::Connection tick_;
  QMetaObject::Connection scopeChanges_;
};

}  // namespace vellora::views
