#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/month_calendar.h"

namespace vellora::kit {

class QfTransition;

// One day of the month calendar, drawn in a 36 px column centred in its cell: a 36 x 36 box
// with corners of 10 holding the day's number (16, weight 700), 2 px, then a row of 4 px dots.
// The box is the selected-day colour when selected, else transparent or the today colour on
// today; colour changes move over 150 ms. The dot row fades in and out over 150 ms: up to three
// 4 px dots 2 apart in the day's colours, one in the default dot colour for a marked day without
// colours. A disabled day, or one outside the month that is not selected, draws its number
// (unless selected), dots and today box at 35 % opacity. The whole cell takes the tap, only
// while enabled; announced as a button named by the full date, selected when selected. UI thread
// only.
class QfCalendarDay : public MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kBox = 36;
  static constexpr int kRadius = 10;
  static constexpr int kDotGap = 2;
  static constexpr int kDotRow = 4;
  static constexpr int kHeight = kBox + 2 + kDotRow;
  static constexpr int kColourMs = 150;
  static constexpr double kDimmed = 0.35;

  // `localeName` empty: the default locale.
  QfCalendarDay(QfCalendarDayCellData data, QString localeName, QWidget* parent = nullptr);

  // New values for the same cell; the box colours and the dots move to them.
  void setData(QfCalendarDayCellData data);
  const QfCalendarDayCellData& data() const { return data_; }

  // What the cell draws once its transitions end.
  bool dimmed() const;
  bool dotsShown() const { return data_.hasMarkers || !data_.markerColors.isEmpty(); }
  // The dots' colours before dimming.
  QList<QfColor> dotColours() const;
  QfColor boxColour() const;
  QfColor numberColour() const;

  QSize sizeHint() const override { return QSize(kBox, kHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyData();

  QfCalendarDayCellData data_;
  QString localeName_;
  QfColor boxFrom_;
  QfColor numberFrom_;
  QfTransition* colours_;
  QfTransition* dots_;
};

}  // namespace vellora::kit
