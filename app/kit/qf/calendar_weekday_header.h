#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

namespace vellora::kit {

// The month calendar's row of weekday initials: 16 high, 7 equal columns, each the narrow
// weekday name (pattern "EEEEE") of one of the grid's first 7 dates in the calendar's locale,
// centred, one line, 11 px in the kit font's base style, in the calendar-day text colour at
// alpha 0.6. UI thread only.
class QfCalendarWeekdayHeader : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 16;

  // `localeName` empty: the default locale.
  QfCalendarWeekdayHeader(const QList<QDateTime>& gridDates, QString localeName,
                          QWidget* parent = nullptr);

  void setDates(const QList<QDateTime>& gridDates, QString localeName);
  // The seven initials, in column order.
  const QStringList& initials() const { return initials_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList initials_;
};

}  // namespace vellora::kit
