#pragma once

#include "app/kit/qf/color.h"

#include <QBrush>
#include <QMetaObject>
#include <QPointer>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace vellora::kit {

class ShimmerScope;

// The brush of a placeholder shape in `target`: the base colour, or, while `animation` runs
// across a shown `span` that has a width, the band at the animation's place across the span
// (centred vertically on `middle`, in target coordinates).
QBrush shimmerBrush(const QWidget* target, double middle, QfColor base, QfColor highlight,
                    const QVariantAnimation* animation, const QWidget* span);

// A grey rounded placeholder shown while content loads: a given height and an optional width
// (absent: as wide as the layout allows). Under a ShimmerScope it takes the scope's colours,
// span and animation and paints its share of one band that sweeps across the whole span;
// outside any scope it is a flat #FFE0E0E0 shape.
//
// Each setter acts only on a real change: width and height ask for a new layout, everything
// else for a repaint; animation ticks repaint and never relayout. The box listens to its
// animation only while it is shown. UI thread only.
class SkeletonBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr QfColor kFlatColor = QfColor::fromArgb32(0xFFE0E0E0);

  explicit SkeletonBox(double height, std::optional<double> width = std::nullopt, double radius = 4,
                       QWidget* parent = nullptr);
  ~SkeletonBox() override;

  // The box's size for the given limits (maximum may be infinite): width is the preferred one
  // clamped to the limits, or without one the maximum when finite, else the minimum; height is
  // the height clamped to the limits.
  static QSizeF sizeFor(std::optional<double> width, double height, QSizeF minimum, QSizeF maximum);

  std::optional<double> preferredWidth() const { return width_; }
  double boxHeight() const { return height_; }
  double radius() const { return radius_; }
  QfColor baseColor() const { return base_; }
  QfColor highlightColor() const { return highlight_; }
  QWidget* span() const { return span_; }
  QVariantAnimation* animation() const { return animation_; }

  void setPreferredWidth(std::optional<double> width);
  void setBoxHeight(double height);
  void setRadius(double radius);
  void setBaseColor(QfColor color);
  void setHighlightColor(QfColor color);
  void setSpan(QWidget* span);
  void setAnimation(QVariantAnimation* animation);

  // Takes the nearest scope's data again (the defaults without one), through the setters in
  // the order width, height, radius, base, highlight, span, animation. Runs by itself when the
  // box is shown or re-parented and when its scope changes.
  void followScope();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void listen(bool on);
  void applySizePolicy();

  std::optional<double> width_;
  double height_;
  double radius_;
  QfColor base_ = kFlatColor;
  QfColor highlight_ = kFlatColor;
  QPointer<QWidget> span_;
  QPointer<QVariantAnimation> animation_;
  QPointer<ShimmerScope> scope_;
  QMetaObject::Connection scopeConnection_;
  QMetaObject::Connection tickConnection_;
};

}  // namespace vellora::kit
