#pragma once

#include "app/kit/qf/color.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace vellora::kit {

// Whether animations run, asked by every animated control before it animates. The answer is the
// platform's reduce-motion setting alone; the platform layer (or a test) reports it with
// setPlatformReduceMotion. One instance for the process, UI thread only.
class QfMotion : public QObject {
  Q_OBJECT

 public:
  static QfMotion& instance();

  // True when the platform asks to disable animations. With `listen`, `context` is repainted
  // whenever that setting changes (once per widget however often it asks).
  static bool reduceMotionOf(const QWidget* context, bool listen = true);
  // 0 when motion is reduced, else `ms`.
  static int duration(const QWidget* context, int ms, bool listen = true);

  static void setPlatformReduceMotion(bool reduce);

  // The panel animations' duration: the kit setting (180 ms unless set), 0 when motion is
  // reduced. Zero means the panels jump.
  static constexpr int kDefaultPanelDurationMs = 180;
  static int panelDuration(const QWidget* context, bool listen = true);
  static void setPanelDurationSetting(int ms);

 signals:
  void changed(bool reduce);

 private:
  QfMotion() = default;
  bool reduce_ = false;
  int panelMs_ = kDefaultPanelDurationMs;
};

// The colour with its alpha multiplied by `factor`; the colour itself when the factor is 1.
QfColor scaleOpacity(const QfColor& color, double factor);

// `top` composited over `bottom` (source-over), as a colour.
QfColor alphaBlend(const QfColor& top, const QfColor& bottom);

// A value from 0 to 1 that moves toward a target over a duration, for controls that animate a
// fill or a position. A duration of 0 jumps. Owned by its control (a child QObject); UI thread.
class QfTransition : public QObject {
  Q_OBJECT

 public:
  explicit QfTransition(QObject* parent, double value = 0);

  double value() const { return value_; }
  // The eased value.
  double curved() const { return curve_.valueForProgress(value_); }
  double target() const { return target_; }
  bool isRunning() const;

  // Moves from the current value to `target` over `ms` on `curve` (the curve shapes curved()).
  void animateTo(double target, int ms, QEasingCurve curve = QEasingCurve::Linear);

 signals:
  void valueChanged();

 private:
  double value_;
  double target_;
  QEasingCurve curve_ = QEasingCurve::Linear;
  QPointer<QVariantAnimation> animation_;
};

// The cubic ease-in-out curve (0.42, 0, 0.58, 1).
QEasingCurve qfEaseInOut();
// The cubic ease-out curve (0.215, 0.61, 0.355, 1) of heights and pages that settle.
QEasingCurve qfEaseOutCubic();

}  // namespace vellora::kit
