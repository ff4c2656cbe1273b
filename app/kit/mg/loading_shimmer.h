#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace vellora::kit {

// The area in which skeleton boxes shimmer while a section loads: it lays its child over its
// whole area and is the ShimmerScope of everything below, in the palette's painted track and
// highlight colours with one band swept across the area every 1.5 s, so all boxes shimmer in
// step. The sweep exists only while motion is allowed: it is made when motion is allowed and
// there is none, and released when motion becomes reduced (the boxes then stay flat). The area
// lets the pointer through and is one screen-reader node with the given label.
// UI thread only.
class MgLoadingShimmer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPeriodMs = 1500;

  // Takes `child` (may be null) as its own.
  MgLoadingShimmer(QWidget* child, const QString& accessibleLabel, QWidget* parent = nullptr);
  ~MgLoadingShimmer() override;

  QWidget* child() const { return child_; }
  // The running sweep; null under reduced motion.
  QVariantAnimation* animation() const { return animation_; }

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void followDependencies();

  QPointer<QWidget> child_;
  QPointer<QVariantAnimation> animation_;
};

}  // namespace vellora::kit
