/*
 * Turns value changes into a timed glide and describes the bar to assistive technology. setValue()
 * stores the two ends and restarts a single animation, whose ticks move t_ and ask for a repaint;
 * shownValue() works out the visible fraction from from_, target_ and t_, and paintEvent() passes
 * it to ProgressTrackPainter. The accessible side takes its role and numbers from the value text
 * and not from the painted value, so setValue() alone changes nothing for a screen reader.
 */
#include "app/kit/mg/progress_bar.h"

#include "app/kit/mg/progress_track_painter.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QPainter>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

// Ease-out: the cubic with control points (0, 0) and (0.58, 1).
const QEasingCurve& easeOut() {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve;
}

// Role and value interface are worked out from the current text at each query: "42%" answers as a
// progress bar at 42, while "Copying" answers with no role and no value interface.
class ProgressBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ProgressBarAccessible(MgProgressBar* bar)
      : QAccessibleWidget(bar, QAccessible::NoRole) {}

  MgProgressBar* bar() const { return static_cast<MgProgressBar*>(widget()); }
  std::optional<double> percent() const {
    return MgProgressBar::percentOf(bar()->accessibleValueText());
  }

  QAccessible::Role role() const override {
    return percent() ? QAccessible::ProgressBar : QAccessible::NoRole;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return bar()->accessibleLabel();
    if (t == QAccessible::Value) return bar()->accessibleValueText();
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && percent()) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override {
    const std::optional<double> p = percent();
    return p ? QVariant(*p) : QVariant();
  }
  // Assistive technology can read the value but not change it.
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return percent() ? QVariant(100) : QVariant(); }
  QVariant minimumValue() const override { return percent() ? QVariant(0) : QVariant(); }
  QVariant minimumStepSize() const override { return QVariant(); }
};

QAccessibleInterface* progressBarAccessible(const QString&, QObject* object) {
  // Null for other objects lets Qt go on to the other installed factories.
  if (auto* bar = qobject_cast<MgProgressBar*>(object)) return new ProgressBarAccessible(bar);
  return nullptr;
}

}  // namespace

MgProgressBar::MgProgressBar(double value, QWidget* parent) : QWidget(parent) {
  // The static runs its initialiser once per process, so the factory is installed with the first
  // bar and not again for later ones.
  static const bool installed = [] {
    QAccessible::installFactory(progressBarAccessible);
    return true;
  }();
  Q_UNUSED(installed);
  setObjectName(QStringLiteral("MgProgressBar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  // With both ends equal and t_ at 1, the first paint shows the value without a run.
  from_ = target_ = clampedValue(value);
}

MgProgressBar::~MgProgressBar() = default;

double MgProgressBar::clampedValue(double value) {
  // NaN has to be caught first: its comparisons are all false, so std::clamp would hand it back.
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

std::optional<double> MgProgressBar::percentOf(const QString& valueText) {
  // Anchored at both ends, so "3 of 10" gives none. A sign and decimals are accepted and the
  // number is not limited: "-5 %" gives -5.
  static const QRegularExpression number(QStringLiteral(R"(^\s*(-?\d+(?:\.\d+)?)\s*%?\s*$)"));
  const QRegularExpressionMatch match = number.match(valueText);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toDouble();
}

double MgProgressBar::shownValue() const {
  // From 0.2 to 0.6 with the curve at 0.5, this is 0.2 + 0.4 × 0.5 = 0.4.
  return from_ + (target_ - from_) * easeOut().valueForProgress(t_);
}

bool MgProgressBar::isAnimating() const {
  return run_ && run_->state() == QAbstractAnimation::Running;
}

void MgProgressBar::setValue(double value) {
  const double next = clampedValue(value);
  // Compared with the target and not with the shown value, so repeating the target during a run
  // lets that run go on.
  if (next == target_) return;
  if (QfMotion::reduceMotionOf(this)) {
    // Stopped before t_ is set to 1, so that no later tick moves it back.
    if (run_) run_->stop();
    from_ = target_ = next;
    t_ = 1;
  } else {
    // Has to be read before target_ and t_ change, since it depends on both. A run from 0 to 1
    // that shows 0.5 when 0.2 arrives turns round at 0.5 without a jump.
    from_ = shownValue();
    target_ = next;
    t_ = 0;
    if (!run_) {
      run_ = new QVariantAnimation(this);
      run_->setStartValue(0.0);
      run_->setEndValue(1.0);
      run_->setDuration(kDurationMs);
      connect(run_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
      });
    }
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    run_->stop();
    run_->start();
  }
  update();
}

void MgProgressBar::setAccessibleLabel(QString label) {
  if (label_ == label) return;
  label_ = std::move(label);
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void MgProgressBar::setAccessibleValueText(QString text) {
  if (valueText_ == text) return;
  valueText_ = std::move(text);
  QAccessibleValueChangeEvent event(this, valueText_);
  QAccessible::updateAccessibility(&event);
}

QSize MgProgressBar::sizeHint() const {
  return QSize(120, kHeight);
}

void MgProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QfPalette& palette = QfPalette::of(this);
  const double shown = shownValue();
  const ProgressTrackPainter track{[shown] { return shown; }, palette.paintedTrack(),
                                   palette.paintedTrackValue(), layoutDirection()};
  track.paint(painter, QSizeF(size()));
}

}  // namespace vellora::kit
