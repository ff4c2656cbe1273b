#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace vellora::views {

// The picture under the pointer while tiles are dragged: up to three 64 × 64 thumbnails, each
// 6 px right of and below the one before, the first on top, and the kit's count badge of all
// dragged items at the bottom right. `pictures` are the first items' thumbnails (a null image
// where there is none); `context` gives the colours. Logical size 92 × 88.
class TileDragFeedback {
 public:
  static constexpr int kWidth = 92;
  static constexpr int kHeight = 88;
  static constexpr int kThumbnail = 64;
  static constexpr int kStep = 6;
  static constexpr int kMaxThumbnails = 3;
  static constexpr qint64 kMaxCount = 999999;

  static QImage paint(const QList<QImage>& pictures, qint64 count, QWidget* context,
                      double devicePixelRatio);
  // The count badge's text: the count, or 999999+ above 999999.
  static QString countText(qint64 count);
  // Where the k-th thumbnail lies in the picture (logical pixels).
  static QRect thumbnailRect(int k) { return QRect(k * kStep, k * kStep, kThumbnail, kThumbnail); }
};

}  // namespace vellora::views
