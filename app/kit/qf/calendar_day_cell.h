#pragma once

#include "app/kit/qf/month_calendar.h"

#include <QWidget>

namespace vellora::kit {

// A plain day cell for the month grid until the library's calendar view brings its own: the
// day's number in a 36 px circle, filled for the selected day and for today, dots for the
// day's markers below it, faded outside the month and while disabled. UI thread only.
class QfCalendarDayCell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 36;

  explicit QfCalendarDayCell(QfCalendarDayCellData data, QWidget* parent = nullptr);

  const QfCalendarDayCellData& data() const { return data_; }
  QSize sizeHint() const override { return QSize(kSize, kSize + 6); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QfCalendarDayCellData data_;
};

}  // namespace vellora::kit
