#pragma once

#include "app/kit/qf/color.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace vellora::kit {

// What a shimmer scope hands the skeleton boxes below it: the animation that sweeps the band
// (values 0..1; none paints the boxes flat), the box colour, the colour at the band's centre, and
// the span widget whose area the band crosses as one surface. A plain value: objects compare by
// identity, colours by value.
struct ShimmerScopeData {
  QPointer<QVariantAnimation> animation;
  QfColor base;
  QfColor highlight;
  QPointer<QWidget> span;

  // Whether the boxes below must take the new data: another animation or span object, or a
  // colour that differs in value.
  static bool differs(const ShimmerScopeData& next, const ShimmerScopeData& old);
};

// Carries ShimmerScopeData to a widget and everything below it, like the theme scope: every
// SkeletonBox under the host shows one band laid across the span, so the boxes of one screen
// shimmer together. Owned by its host widget (a child QObject); UI thread only. changed() is
// emitted only when ShimmerScopeData::differs says so.
class ShimmerScope : public QObject {
  Q_OBJECT

 public:
  // The host's scope, created on first use; an existing scope gets the new data.
  static ShimmerScope* install(QWidget* host, ShimmerScopeData data);
  // The nearest scope at or above `widget` (following parent widgets), or null.
  static ShimmerScope* scopeOf(const QWidget* widget);

  const ShimmerScopeData& data() const { return data_; }
  void setData(ShimmerScopeData data);

 signals:
  void changed();

 private:
  ShimmerScope(QWidget* host, ShimmerScopeData data);

  ShimmerScopeData data_;
};

}  // namespace vellora::kit
