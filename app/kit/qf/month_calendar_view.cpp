/*
 * Draws a month calendar and turns presses and drags into requests to its state object, whose
 * callbacks reach the owner. The display changes when the owner answers through setSettings, which
 * either rebuilds the current page or slides in a new one, then refreshes the header and the
 * layout. Pages read the state through a pointer, so it must be updated before a page is made and
 * must outlive them. One event filter over the swipe area and its descendants follows drags and
 * page heights. Page positions come from slideProgress_, which is 1 at rest.
 */
#include "app/kit/qf/month_calendar_view.h"

#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/calendar_day.h"
#include "app/kit/qf/calendar_month_grid.h"
#include "app/kit/qf/calendar_weekday_header.h"
#include "app/kit/qf/icon_button.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/screen_reader_hidden.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/quenfield/quenfield_localizations.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vellora::kit {

namespace {

// A drag this far from its press is a swipe, not a click.
constexpr double kCalendarSwipeSlop = 4;

QfIconPicture calendarIcon(QfIcons icon) {
  QfIconPicture picture = QfAssetIcon(icon);
  picture.width = 16;
  picture.height = 16;
  return picture;
}

// The month is not padded: June 2026 gives "qf-month-calendar-2026-6".
QString pageName(const QDateTime& month) {
  const QDate first = firstDayOfMonth(month).date();
  return QStringLiteral("qf-month-calendar-%1-%2").arg(first.year()).arg(first.month());
}

}  // namespace

QfMonthCalendar::QfMonthCalendar(QfMonthCalendarSettings settings, QWidget* parent)
    : QWidget(parent), state_(std::move(settings)) {
  setObjectName(QStringLiteral("QfMonthCalendar"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  const auto texts = l10n::quenfieldLocalizationsOrEnglish(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setMinimumHeight(buttonSideLength(QfButtonSizeType::xxs));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Created without a press handler; refreshHeader gives both paging buttons theirs once the
  // limits are known.
  previous_ = new QfIconButton(calendarIcon(QfIcons::chevronLeft), texts->previousMonth(), {});
  previous_->setObjectName(QStringLiteral("qf-month-calendar-previous"));
  title_ = new MgStyledLabel(
      QString(), [](const QWidget* place) { return QfTypography::style(place, 16, {}, 600); });
  title_->setObjectName(QStringLiteral("qf-month-calendar-title"));
  title_->setAlignment(Qt::AlignCenter);
  // A long month name in a narrow column stops at two lines.
  title_->setMaxLines(2);
  // Ignored drops the title's own width hint, so a long month name cannot widen the calendar; the
  // title takes what the buttons leave.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  today_ = new QfIconButton(calendarIcon(QfIcons::calendar), texts->today(),
                            [this] { state_.goToToday(); });
  today_->setObjectName(QStringLiteral("qf-month-calendar-today"));
  // The gap is a widget, not layout spacing, so that it can be hidden together with Today.
  todayGap_ = new QWidget;
  todayGap_->setFixedWidth(kTodayGap);
  next_ = new QfIconButton(calendarIcon(QfIcons::chevronRight), texts->nextMonth(), {});
  next_->setObjectName(QStringLiteral("qf-month-calendar-next"));
  row->addWidget(previous_, 0, Qt::AlignVCenter);
  row->addWidget(title_, 1);
  row->addWidget(today_, 0, Qt::AlignVCenter);
  row->addWidget(todayGap_);
  row->addWidget(next_, 0, Qt::AlignVCenter);
  column->addWidget(header);
  column->addSpacing(8);

  swipeArea_ = new QWidget(this);
  auto* swipe = new QVBoxLayout(swipeArea_);
  swipe->setContentsMargins(0, 0, 0, 0);
  swipe->setSpacing(0);
  weekdays_ = new QfCalendarWeekdayHeader(state_.gridDates(), state_.settings().localeName);
  setHiddenFromScreenReaders(weekdays_);
  swipe->addWidget(weekdays_);
  swipe->addSpacing(2);
  // The pager has no layout: layOutPages places its pages by hand, which lets two lie side by side
  // during a slide while the pager clips what sticks out.
  pager_ = new QWidget;
  pager_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  swipe->addWidget(pager_);
  column->addWidget(swipeArea_);

  page_ = makePage();
  // watchSwipe covers only the descendants, so the area itself gets the filter here.
  swipeArea_->installEventFilter(this);
  refreshHeader();
  layOutPages();
}

QfMonthCalendar::~QfMonthCalendar() {
  // The pages read the state while they go.
  if (slide_) slide_->stop();
  // Left to QWidget's own cleanup, the pages would go after the state_ member is already
  // destroyed. Clearing pager_ first makes eventFilter and layOutPages return at once if events
  // arrive during the delete.
  QWidget* pager = pager_;
  pager_ = nullptr;
  page_ = nullptr;
  delete pager;
}

QfCalendarMonthGrid* QfMonthCalendar::makePage() {
  auto* page = new QfCalendarMonthGrid(&state_, true, pager_);
  page->setObjectName(pageName(state_.settings().displayedMonth));
  setHiddenFromScreenReaders(page, false);
  page->installEventFilter(this);
  // A child added to a parent that is already visible stays hidden until it is shown.
  page->show();
  watchSwipe();
  return page;
}

void QfMonthCalendar::watchSwipe() {
  // Mouse events go first to the innermost widget under the pointer, so each descendant needs the
  // filter. Repeating this is harmless: installing a filter an object already has moves it instead
  // of adding a second one.
  for (QWidget* child : swipeArea_->findChildren<QWidget*>()) child->installEventFilter(this);
}

void QfMonthCalendar::setSettings(QfMonthCalendarSettings settings) {
  // A copy, because settings() returns a reference to the very object that setSettings overwrites
  // below.
  const QfMonthCalendarSettings old = state_.settings();
  const QDateTime oldMonth = firstDayOfMonth(old.displayedMonth);
  const QDateTime newMonth = firstDayOfMonth(settings.displayedMonth);
  const bool weekChanged = old.weekFirstDay != settings.weekFirstDay;
  state_.setSettings(std::move(settings));
  weekdays_->setDates(state_.gridDates(), state_.settings().localeName);
  // The weekday row already shows the new order, so after a change of first day an old page
  // sliding out would stand under the wrong initials; the page is rebuilt in place instead. A jump
  // over several months is still a single slide, with only the direction taken from the dates.
  if (oldMonth != newMonth && !weekChanged) {
    slideTo(makePage(), newMonth > oldMonth ? 1 : -1);
  } else {
    if (oldMonth != newMonth) page_->setObjectName(pageName(newMonth));
    page_->rebuild();
    // Runs after the rebuild so that any child widgets it made are watched too.
    watchSwipe();
  }
  refreshHeader();
  layOutPages();
}

QString QfMonthCalendar::title() const {
  return title_->text();
}

void QfMonthCalendar::refreshHeader() {
  title_->setText(monthTitle(state_.settings().displayedMonth, state_.settings().localeName));
  // Chosen afresh each time, since new settings can move the displayed month or the last date; an
  // empty function leaves the button with nothing to do.
  previous_->setOnPress(state_.canPageMonth(-1)
                            ? std::function<void()>([this] { state_.pageMonth(-1); })
                            : std::function<void()>());
  next_->setOnPress(state_.canPageMonth(1) ? std::function<void()>([this] { state_.pageMonth(1); })
                                           : std::function<void()>());
  const bool showsToday = state_.showsToday();
  today_->setVisible(showsToday);
  todayGap_->setVisible(showsToday);
}

void QfMonthCalendar::slideTo(QfCalendarMonthGrid* incoming, int direction) {
  // A page still leaving goes at once; the one that was coming in leaves from where it is.
  if (outgoing_) delete outgoing_.data();
  if (slide_) {
    // An animation stopped before its end does not emit finished, so endSlide does not run in the
    // middle of this swap.
    slide_->stop();
    delete slide_.data();
  }
  outgoing_ = page_;
  page_ = incoming;
  // The mouse passes through the old page to the pager beneath, which is watched, so a new swipe
  // can still start there.
  outgoing_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setHiddenFromScreenReaders(outgoing_);
  slideDirection_ = direction;
  const int ms = QfMotion::duration(this, kSlideMs);
  // With no motion wanted, or nobody to see it, the swap is finished at once. page_ and outgoing_
  // are already exchanged, so endSlide discards the right page.
  if (ms == 0 || !isVisible()) {
    endSlide();
    return;
  }
  slideProgress_ = 0;
  auto* slide = new QVariantAnimation(this);
  slide->setStartValue(0.0);
  slide->setEndValue(1.0);
  slide->setDuration(ms);
  slide->setEasingCurve(qfEaseOutCubic());
  connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    slideProgress_ = value.toDouble();
    layOutPages();
  });
  connect(slide, &QVariantAnimation::finished, this, [this] { endSlide(); });
  slide_ = slide;
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void QfMonthCalendar::endSlide() {
  slideProgress_ = 1;
  // Deleted later, not now: a tap on an outside day can lead through the month callback and
  // setSettings to here while that page is still handling its own mouse event.
  if (outgoing_) outgoing_->deleteLater();
  outgoing_ = nullptr;
  layOutPages();
}

void QfMonthCalendar::layOutPages() {
  if (!pager_ || !page_) return;
  const int width = pager_->width();
  int height = page_->height();
  if (outgoing_) height = std::max(height, outgoing_->height());
  height = std::min(height, kMaxPageHeight);
  // A new height can resize the swipe area, and the event filter then calls this method again; the
  // second pass finds the height unchanged, which ends the loop.
  if (pager_->height() != height) pager_->setFixedHeight(height);
  // Both offsets come from the same progress, so the pages stay edge to edge. Width 280, progress
  // 0.25, going forward: the new page stands at 280 * 0.75 = 210 and the old one at -70, ending at
  // 210. Going back mirrors the signs.
  const int shift = static_cast<int>(std::lround(width * (1 - slideProgress_)));
  page_->setGeometry(slideDirection_ * shift, 0, width, page_->height());
  if (outgoing_) {
    const int gone = static_cast<int>(std::lround(width * slideProgress_));
    outgoing_->setGeometry(-slideDirection_ * gone, 0, width, outgoing_->height());
  }
}

void QfMonthCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOutPages();
}

void QfMonthCalendar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The release may not arrive once the calendar is hidden, so the drag is dropped rather than
  // resumed from an old start.
  resetSwipe();
}

void QfMonthCalendar::resetSwipe() {
  swipeTracking_ = false;
  swiping_ = false;
  swipeTotal_ = 0;
}

bool QfMonthCalendar::eventFilter(QObject* watched, QEvent* event) {
  if (!pager_) return false;
  // The pages' heights move on their own; the pager follows them.
  if (event->type() == QEvent::Resize &&
      (watched == swipeArea_ || watched == page_ || watched == outgoing_.data())) {
    layOutPages();
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      resetSwipe();
      swipeTracking_ = true;
      // Global coordinates, because the events come from different widgets and the pages may move
      // under the pointer.
      swipeStartX_ = mouse->globalPosition().x();
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!swipeTracking_ || !(mouse->buttons() & Qt::LeftButton)) break;
      swipeTotal_ = mouse->globalPosition().x() - swipeStartX_;
      if (!swiping_ && std::abs(swipeTotal_) > kCalendarSwipeSlop) {
        // Set before the send below: the made-up move passes through this filter again and must
        // not trigger another. It carries the real global position, so the distance stays the
        // same. Once set, the flag holds until the drag ends, even if the pointer returns to its
        // start.
        swiping_ = true;
        // The day under the press must not take the release as a click: it sees the pointer
        // leave.
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
          QMouseEvent away(QEvent::MouseMove, QPointF(-1e4, -1e4), mouse->globalPosition(),
                           Qt::NoButton, mouse->buttons(), mouse->modifiers());
          QCoreApplication::sendEvent(widget, &away);
        }
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !swipeTracking_) break;
      const bool swiped = swiping_;
      const double total = mouse->globalPosition().x() - swipeStartX_;
      // Cleared before paging, as the callback may re-enter this widget. It also makes the same
      // release, passed on to a watched parent, count only once.
      resetSwipe();
      // Measured at the release, not at the farthest point: 36 px to the right goes back a month,
      // 36 to the left goes forward, and a drag out to 50 that returns to 20 does nothing.
      // pageMonth checks the limit itself.
      if (swiped && std::abs(total) >= kSwipeDistance) state_.pageMonth(total > 0 ? -1 : 1);
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vellora::kit
