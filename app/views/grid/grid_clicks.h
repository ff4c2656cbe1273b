#pragma once

#include <QPointF>
#include <QString>

#include <optional>

class QMouseEvent;

namespace vellora::kit {
class ItemKeyOrder;
class SelectionModel;
}  // namespace vellora::kit

namespace vellora::views {

class GridLayout;

// What the click rules ask of the grid around them.
class GridClickHost {
 public:
  virtual ~GridClickHost() = default;
  virtual const GridLayout* clickLayout() const = 0;
  virtual double clickScrollOffset() const = 0;
  // Whether a viewport point lies on the pinned day header (nothing under it is clicked).
  virtual bool overPinnedHeader(QPointF position) const = 0;
  virtual const kit::ItemKeyOrder& clickKeys() const = 0;
  virtual bool dragOutEnabled() const = 0;
  virtual bool applePlatform() const = 0;
  virtual void requestGridFocus() = 0;
  // Opens the item in the viewer.
  virtual void activateIndex(int index) = 0;
  // Opens the window's menu for the selected items at a global position.
  virtual void openItemMenu(QPointF globalPosition) = 0;
};

// The item under a viewport point: on the tile itself, not in the gaps beside or below it.
struct GridHit {
  int index = -1;
  QPointF inTile;  // the point from the tile's top-left corner
};
std::optional<GridHit> gridHitAt(const GridLayout& layout, QPointF position, double scrollOffset);

// The mouse rules of the grid: plain, Command and Shift clicks, the selection mark's corner,
// double clicks by event time, the context click, and the collapse of a multiple selection
// that waits for the release so that the selection can still be dragged. Touch and stylus
// presses do nothing. UI thread only.
class GridClicks {
 public:
  static constexpr double kMarkZone = 28;  // the corner that toggles, in px
  static constexpr qint64 kDoubleClickMs = 400;
  static constexpr double kClickSlop = 4;  // a release this close to its press is a click

  GridClicks(GridClickHost& host, kit::SelectionModel& selection)
      : host_(host), selection_(selection) {}

  void press(const QMouseEvent& event);
  // `bandActive`: a rubber band was dragged during this press.
  void release(const QMouseEvent& event, bool bandActive);

  // A tile drag began: the pending collapse is dropped.
  void dragStarted();
  void dragEnded() { dragOut_ = false; }

  bool hasPendingClick() const { return pending_.has_value(); }

 private:
  struct Pending {
    QString key;
    QPointF position;
  };

  GridClickHost& host_;
  kit::SelectionModel& selection_;
  std::optional<QString> lastClickKey_;
  quint64 lastClickTime_ = 0;
  std::optional<Pending> pending_;
  bool dragOut_ = false;
  std::optional<QPointF> emptyPress_;
};

// Whether the press came from a mouse or a touchpad (not touch, not a stylus).
bool isMousePress(const QMouseEvent& event);

}  // namespace vellora::views
