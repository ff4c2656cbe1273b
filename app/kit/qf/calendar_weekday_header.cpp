/*
 * Turns the first week of grid dates into narrow weekday names and paints them in equal columns.
 * The names are formatted once when dates are set, and painting only reads the stored list. Taking
 * them from the dates themselves keeps the header in step with the grid's first day of the week.
 */
#include "app/kit/qf/calendar_weekday_header.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/date_format.h"

#include <QLocale>
#include <QPainter>

namespace vellora::kit {

QfCalendarWeekdayHeader::QfCalendarWeekdayHeader(const QList<QDateTime>& gridDates,
                                                 QString localeName, QWidget* parent)
    : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setDates(gridDates, std::move(localeName));
}

void QfCalendarWeekdayHeader::setDates(const QList<QDateTime>& gridDates, QString localeName) {
  if (localeName.isEmpty()) localeName = QLocale().name();
  const auto format = l10n::DateFormatter::forPattern(u"EEEEE", localeName);
  initials_.clear();
  // With fewer than 7 dates the list is shorter, but painting still divides the width by 7, so the
  // remaining columns stay blank.
  for (qsizetype i = 0; i < std::min<qsizetype>(7, gridDates.size()); ++i) {
    initials_.append(format.format(gridDates[i]));
  }
  update();
}

QSize QfCalendarWeekdayHeader::sizeHint() const {
  return QSize(7 * 40, kHeight);
}

void QfCalendarWeekdayHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QfTextStyle style = QfTypography::baseStyleOf(this).withSize(11).withColor(
      QfPalette::of(this).calendarDayText().withAlpha(0.6));
  const double column = width() / 7.0;
  for (int i = 0; i < initials_.size(); ++i) {
    drawStyledText(painter, QRectF(i * column, 0, column, height()), initials_[i], style,
                   Qt::AlignCenter);
  }
}

}  // namespace vellora::kit
