/*
 * Lays out a month calendar beside the pane of the chosen day, or above it when the section is
 * narrow. Inputs flow one way: setInputs stores them, turns them into calendar settings and sets
 * the pane's title, while picks and month changes only go out through the callbacks. The section
 * does not change its own inputs on a pick, so the owner has to send new ones. Positions are
 * computed by hand in layOut(), which runs after new inputs, new content and every resize.
 */
#include "app/views/section/calendar_section.h"

#include "app/kit/qf/month_calendar_view.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/text_style.h"
#include "app/kit/qf/typography.h"
#include "app/views/section/section_title_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellora::views {

namespace {

// Counted from seven days before the 1st, so days of the neighbouring months are marked too: for
// March 2024 the range is February 23 to April 18.
constexpr int kCalendarMarkedDays = 56;

// The 1 px line between the calendar and the day.
class Divider : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), kit::QfPalette::of(this).divider().toQColor());
  }
};

// The day pane's title: one line, 15/600, ending in an ellipsis when it does not fit.
class PaneTitle : public QWidget {
 public:
  static constexpr int kLeft = 12, kTop = 12, kRight = 12, kBottom = 8;

  explicit PaneTitle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("section-day-header"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  void setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // The title is painted, not held in a label, so assistive tools can read it only through this
    // name.
    setAccessibleName(text);
    update();
  }
  // layOut() takes the title's height from here. The width is 0 because a long title is cut with
  // an ellipsis and never asks for room.
  QSize sizeHint() const override {
    return QSize(0, kTop + QFontMetrics(style().toFont()).height() + kBottom);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    kit::drawStyledText(painter, QRectF(rect()).adjusted(kLeft, kTop, -kRight, -kBottom), text_,
                        style());
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
      updateGeometry();
    }
  }

 private:
  kit::QfTextStyle style() const { return sectionTitleStyle(this).withEllipsis(); }

  QString text_;
};

}  // namespace

QHash<QDate, QList<kit::QfColor>> calendarDayMarkers(const QDate& month, const QDate& today,
                                                     const DayCounts& counts) {
  QHash<QDate, QList<kit::QfColor>> markers;
  const QDate start = QDate(month.year(), month.month(), 1).addDays(-7);
  for (int i = 0; i < kCalendarMarkedDays; ++i) {
    const QDate day = start.addDays(i);
    // Days run in ascending order, so the first one after today ends the loop and no future day is
    // marked.
    if (day > today) break;
    // Counts are looked up by ISO date, such as "2024-03-05". The entry itself is the mark; its
    // colour list stays empty.
    if (counts.value(day.toString(Qt::ISODate)) > 0) markers.insert(day, {});
  }
  return markers;
}

CalendarSection::CalendarSection(QWidget* parent) : QWidget(parent) {
  // Until the first inputs: this month, nothing picked but today.
  inputs_.today = QDate::currentDate();
  inputs_.visibleMonth = inputs_.today;
  inputs_.selectedDay = inputs_.today;
  setObjectName(QStringLiteral("section-calendar-layout"));
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  padded_ = new QWidget;
  padded_->setAutoFillBackground(false);
  auto* padding = new QVBoxLayout(padded_);
  padding->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  // settingsFor() reads inputs_, so the dates above must be set before the calendar is made.
  calendar_ = new kit::QfMonthCalendar(settingsFor());
  calendar_->setObjectName(QStringLiteral("section-calendar"));
  padding->addWidget(calendar_);
  // The stretch takes the spare height, which keeps the calendar at the top of a tall column.
  padding->addStretch(1);
  scroll_->setWidget(padded_);
  divider_ = new Divider(this);
  pane_ = new QWidget(this);
  pane_->setObjectName(QStringLiteral("section-day-pane"));
  title_ = new PaneTitle(pane_);
}

kit::QfMonthCalendarSettings CalendarSection::settingsFor() const {
  kit::QfMonthCalendarSettings settings;
  settings.view = kit::QfMonthCalendarView::month;
  settings.weekFirstDay = inputs_.weekFirstDay;
  // The calendar works with date-times. startOfDay() gives the first valid moment even on a day
  // when a clock change skips midnight.
  settings.displayedMonth = inputs_.visibleMonth.startOfDay();
  settings.selectedDate = inputs_.selectedDay.startOfDay();
  settings.today = inputs_.today.startOfDay();
  settings.lastDate = settings.today;
  settings.markers = calendarDayMarkers(inputs_.visibleMonth, inputs_.today, inputs_.dayCounts);
  settings.localeName = inputs_.localeName;
  settings.onDaySelected = inputs_.onSelectDay;
  settings.onMonthChanged = inputs_.onShowMonth;
  // Today is a pick of today.
  const auto onSelectDay = inputs_.onSelectDay;
  const QDateTime today = settings.today;
  // The handler holds its own copies, so it does not depend on inputs_ being unchanged. Its day is
  // the one these settings were made for; after midnight it moves on only with new inputs.
  settings.onToday = [onSelectDay, today] {
    if (onSelectDay) onSelectDay(today);
  };
  return settings;
}

void CalendarSection::setInputs(CalendarSectionInputs inputs) {
  inputs_ = std::move(inputs);
  calendar_->setSettings(settingsFor());
  static_cast<PaneTitle*>(title_)->setText(inputs_.header);
  // The new month can change the calendar's height, which moves the divider and the pane in the
  // narrow layout.
  layOut();
}

// The section owns the content: the previous widget is deleted at once, and null just empties the
// pane. Passing the current widget again must return early, or it would be deleted and then used.
void CalendarSection::setContent(QWidget* content) {
  if (content_ == content) return;
  delete content_.data();
  content_ = content;
  if (content_) {
    content_->setParent(pane_);
    // Setting a parent hides a widget, so it has to be shown again.
    content_->show();
  }
  layOut();
}

QWidget* CalendarSection::calendarBox() const {
  return scroll_;
}

void CalendarSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void CalendarSection::layOut() {
  const int w = width();
  const int h = height();
  if (isWide()) {
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setGeometry(0, 0, kColumnWidth, h);
    divider_->setGeometry(kColumnWidth, 0, 1, h);
    // One pixel goes to the divider. The clamps here and below keep sizes from turning negative in
    // a very small window.
    pane_->setGeometry(kColumnWidth + 1, 0, std::max(0, w - kColumnWidth - 1), h);
  } else {
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int boxWidth = std::min(w, kNarrowMaxWidth);
    // The width is pinned so that the padded calendar has the box's width when its height is asked
    // for. Both limits are lifted right after, or the scroll area could not resize it later, for
    // example on a change to the wide layout.
    padded_->setFixedWidth(boxWidth);
    // A short window caps the box: with a height of 300 and a hint of 360 the box takes 300 and
    // the pane gets 0.
    const int boxHeight = std::min(h, padded_->sizeHint().height());
    padded_->setMinimumWidth(0);
    padded_->setMaximumWidth(QWIDGETSIZE_MAX);
    scroll_->setGeometry((w - boxWidth) / 2, 0, boxWidth, boxHeight);
    divider_->setGeometry(0, boxHeight, w, 1);
    pane_->setGeometry(0, boxHeight + 1, w, std::max(0, h - boxHeight - 1));
  }
  const int titleHeight = title_->sizeHint().height();
  // Title and content are placed inside the pane, so the pane's geometry must already be set by
  // one of the branches above.
  title_->setGeometry(0, 0, pane_->width(), titleHeight);
  if (content_) {
    content_->setGeometry(0, titleHeight, pane_->width(),
                          std::max(0, pane_->height() - titleHeight));
  }
}

}  // namespace vellora::views
