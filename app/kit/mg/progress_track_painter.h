#pragma once

#include "app/kit/qf/color.h"

#include <QSizeF>
#include <Qt>

#include <functional>

class QPainter;

namespace vellora::kit {

// A pill-shaped track with a filled part. With a progress callback the fill runs from 0 to its
// fraction; without one a fixed middle stretch (0.325 .. 0.675) stands for "busy". In
// right-to-left text the fill grows from the right. The fraction is read at paint time, so a
// holder repaints on every signal of its progress and shouldRepaint always says yes.
struct ProgressTrackPainter {
  std::function<double()> progress;  // empty: no known progress
  QfColor track;
  QfColor fill;
  Qt::LayoutDirection direction = Qt::LeftToRight;

  static constexpr double kBusyStart = 0.325;
  static constexpr double kBusyEnd = 0.675;

  bool shouldRepaint(const ProgressTrackPainter&) const { return true; }
  void paint(QPainter& painter, const QSizeF& size) const;
};

}  // namespace vellora::kit
