#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vellora::kit {

// A thin bar that glides to each new value: a 6 px pill-shaped track as wide as the bar, filled
// from the leading edge over the shown fraction. The value is clamped to 0..1 (NaN counts as
// 0); a new value starts a 200 ms ease-out run from the value shown at that moment, the same
// value starts nothing, and under reduced motion the bar jumps. To the screen reader the bar
// is one node with its label and value text, and a progress bar from 0 to 100 only when that
// text is a number or a number and "%". The run's animation is made on first use and goes with
// the bar. UI thread only.
class MgProgressBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 6;
  static constexpr int kDurationMs = 200;

  explicit MgProgressBar(double value = 0, QWidget* parent = nullptr);
  ~MgProgressBar() override;

  // The value clamped to 0..1, NaN as 0.
  static double clampedValue(double value);
  // The value text as a percentage for the screen reader: "42" and "42%" give 42, other texts
  // none.
  static std::optional<double> percentOf(const QString& valueText);

  void setValue(double value);
  // Where the bar is going.
  double target() const { return target_; }
  // What the bar shows now.
  double shownValue() const;
  bool isAnimating() const;

  const QString& accessibleLabel() const { return label_; }
  void setAccessibleLabel(QString label);
  const QString& accessibleValueText() const { return valueText_; }
  void setAccessibleValueText(QString text);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double from_ = 0;
  double target_ = 0;
  double t_ = 1;  // where the run is, 0..1; 1 at rest
  QVariantAnimation* run_ = nullptr;
  QString label_;
  QString valueText_;
};

}  // namespace vellora::kit
