/*
 * Maps animation progress to height and opacity factors; menu entries and popovers share one
 * ease-out curve, built on first use.
 */
#include "app/kit/mg/reveal_curves.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace vellora::kit {

namespace {

QEasingCurve cubic(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

double clamp01(double x) {
  return std::clamp(x, 0.0, 1.0);
}

}  // namespace

double easeOutCurve(double x) {
  static const QEasingCurve curve = cubic(0, 0, 0.58, 1);
  return curve.valueForProgress(clamp01(x));
}

double unrollCurve(double x) {
  static const QEasingCurve curve = cubic(0.05, 0.7, 0.1, 1);
  return curve.valueForProgress(clamp01(x));
}

double menuPanelAlpha(double t) {
  return std::min(3 * t, 1.0);
}

double menuEntryOpacity(int index, int count, double t) {
  if (t >= 1) return 1;
  // Four entries give a step of 0.2, so entry 2 fades from t = 0.4 to 0.8. A single entry would
  // divide by zero, hence the case below two.
  const double step = count < 2 ? 0 : 0.6 / (count - 1);
  const double start = index * step;
  // Before an entry's start the argument is negative, and the clamp in easeOutCurve() keeps it at
  // 0.
  return easeOutCurve((t - start) / 0.4);
}

double popoverOpacity(double t) {
  return easeOutCurve(std::min(t / 0.6, 1.0));
}

}  // namespace vellora::kit
