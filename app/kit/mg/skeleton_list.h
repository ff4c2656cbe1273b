#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <vector>

namespace vellora::kit {

class SkeletonBox;

// The placeholder of a list that is loading: rows of 28 px (8 px padding at both ends) holding a
// 16 x 16 box, 8 px of space and a 10 px line whose width is a share of what is left, the shares
// cycling 0.72, 0.5, 0.86, 0.6, 0.4, 0.78 from the first row. The list is its own shimmer scope
// in the painted track and highlight colours of its palette, swept every 1.5 s while shown; under
// reduced motion the boxes stay flat. Announced with the kit's loading message. UI thread only.
class SkeletonList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 28;
  static constexpr int kPadding = 8;
  static constexpr int kIconSize = 16;
  static constexpr int kGap = 8;
  static constexpr int kLineHeight = 10;
  static constexpr int kSweepMs = 1500;
  static constexpr std::array<double, 6> kLineShares{0.72, 0.5, 0.86, 0.6, 0.4, 0.78};

  explicit SkeletonList(int rows, QWidget* parent = nullptr);
  ~SkeletonList() override;

  int rowCount() const { return static_cast<int>(lines_.size()); }
  // The share of the row's free width that row `row` (from 0) takes.
  static double lineShare(int row) { return kLineShares[std::size_t(row) % kLineShares.size()]; }
  SkeletonBox* line(int row) const { return lines_.at(std::size_t(row)); }
  // The running sweep; null under reduced motion.
  QVariantAnimation* animation() const { return animation_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyScope();
  void layOutLines();

  std::vector<SkeletonBox*> lines_;
  QPointer<QVariantAnimation> animation_;
};

}  // namespace vellora::kit
