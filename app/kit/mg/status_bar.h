#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vellora::kit {

// The window's status bar: at least 24 px high, 8 px of padding left and right, the background
// colour under a 1-pixel divider line. The leading items sit at the start and take the free
// width; the trailing items, after 16 px, sit at the end and never take more than 60 % of the
// bar. Items of a row are separated by a "·" (drawn, not announced) and shrink when the row is
// short of room. An optional progress fraction draws a 2-pixel accent line along the top edge,
// clamped to 0..1 and announced with the bar's label. UI thread only.
class MgStatusBar : public QWidget {
  Q_OBJECT

 public:
  // Takes the items.
  MgStatusBar(QList<QWidget*> leading, QList<QWidget*> trailing, QString accessibilityLabel,
              QWidget* parent = nullptr);

  void setProgress(std::optional<double> fraction);
  std::optional<double> progress() const { return progress_; }
  // The drawn part of the progress line, 0..1; 0 without progress.
  double shownProgress() const;
  // The progress line (announced with the bar's label); hidden without progress.
  QWidget* progressLine() const { return progressLine_; }

  // Where the rows were last laid out (in the bar's coordinates).
  QRect leadingRect() const { return leadingRect_; }
  QRect trailingRect() const { return trailingRect_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();
  // Lays `items` out in `room`, from its start or, with `fromEnd`, against its end; returns
  // the rectangle taken and adds the separators' positions.
  QRect placeRow(const QList<QPointer<QWidget>>& items, QRect room, bool fromEnd);
  double separatorWidth() const;

  QList<QPointer<QWidget>> leading_;
  QList<QPointer<QWidget>> trailing_;
  std::optional<double> progress_;
  QWidget* progressLine_;
  QRect leadingRect_;
  QRect trailingRect_;
  QList<QRectF> separators_;
};

}  // namespace vellora::kit
