#pragma once

#include "app/core/value.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>
#include <tuple>

namespace vellora::shell {

// The main window's frame in screen coordinates (y grows downwards) and whether it was
// maximized. A plain value.
struct MgWindowBounds {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool maximized = false;

  static MgWindowBounds fromRect(const QRectF& rect, bool maximized);
  QRectF rect() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }

  auto fields() const { return std::tie(left, top, right, bottom, maximized); }
  QString toString() const;
  VELLORA_VALUE(MgWindowBounds)
};

// The saved layout of the main window: its bounds, and the widths and visibility of the sidebar
// and the inspector. A plain value.
struct MgWindowLayout {
  std::optional<MgWindowBounds> bounds;
  double sidebarWidth = 260;
  bool sidebarVisible = true;
  double inspectorWidth = 320;
  bool inspectorVisible = true;

  // The fields to replace in a copy; those left unset keep their value.
  struct Changes {
    std::optional<std::optional<MgWindowBounds>> bounds = {};
    std::optional<double> sidebarWidth = {};
    std::optional<bool> sidebarVisible = {};
    std::optional<double> inspectorWidth = {};
    std::optional<bool> inspectorVisible = {};
  };
  MgWindowLayout copyWith(const Changes& changes) const;

  auto fields() const {
    return std::tie(bounds, sidebarWidth, sidebarVisible, inspectorWidth, inspectorVisible);
  }
  QString toString() const;
  VELLORA_VALUE(MgWindowLayout)
};

// The height of the strip at the top of the window by which the user drags it.
inline constexpr double kWindowTitleStripHeight = 28;

// Whether saved bounds may be restored on displays with these work areas: at least a quarter
// of the window lies on one area, and its title strip touches one (perhaps another), so the
// user can see the window and drag it. Empty bounds or no areas: false.
bool isWindowBoundsVisible(const MgWindowBounds& bounds, const QList<QRectF>& areas);

}  // namespace vellora::shell
