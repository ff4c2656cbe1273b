/*
 * Shows a strip of pages one viewer width apart, with bars that fade out when idle and a downward
 * drag that closes the viewer. pagePosition_ is the fractional place of the strip, currentIndex_
 * the page nearest to it, and reportedIndex_ the page last announced through onPageSettled. Swipes
 * and page animations feed setPagePosition(), which updates the current page, builds or drops
 * pages through syncPages() and places them; settle() announces the page once the strip rests.
 * setConfig() swaps the list and follows the shown item by its key.
 */
#include "app/views/viewer/photo_viewer.h"

#include "app/kit/qf/motion.h"
#include "app/kit/qf/screen_reader_hidden.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vellora::views {

namespace {

// A swipe released faster than this (logical pixels per second) goes on to the next page.
constexpr double kSwipeFlingSpeed = 300;
// How far a press on a custom page moves before it counts as a drag.
constexpr double kCustomDragSlop = 6;

std::function<bool()>& accessibleNavigationProbe() {
  static std::function<bool()> probe;
  return probe;
}

void assertViewerUiThread(const QObject* object) {
  Q_ASSERT_X(QThread::currentThread() == object->thread(), "QfPhotoViewer", "UI thread only");
  Q_UNUSED(object);
}

}  // namespace

void QfPhotoViewer::setAccessibleNavigationProbe(std::function<bool()> probe) {
  accessibleNavigationProbe() = std::move(probe);
}

// Without a probe, Qt's own accessibility state decides.
bool QfPhotoViewer::accessibleNavigation() {
  const auto& probe = accessibleNavigationProbe();
  return probe ? probe() : QAccessible::isActive();
}

QfPhotoViewer::QfPhotoViewer(QfPhotoViewerConfig config, images::ImageCache& cache,
                             kit::TimerScheduler* timers, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), cache_(cache), timers_(timers) {
  if (!timers_) {
    ownTimers_ = std::make_unique<kit::QtTimerScheduler>();
    timers_ = ownTimers_.get();
  }
  setObjectName(QStringLiteral("QfPhotoViewer"));
  setAccessibleName(QStringLiteral("QfPhotoViewer"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  const int count = config_.count;
  currentIndex_ = count > 0 ? std::clamp(config_.initialIndex, 0, count - 1) : 0;
  reportedIndex_ = currentIndex_;
  pagePosition_ = currentIndex_;
  if (count > 0 && config_.pageKey) currentPageKey_ = config_.pageKey(currentIndex_);

  resizeSettle_.setSingleShot(true);
  resizeSettle_.setInterval(150);
  connect(&resizeSettle_, &QTimer::timeout, this, &QfPhotoViewer::requestResizedPictures);
  // The fade has to exist before rebuildBars(), which ends in applyChromeOpacity() and reads its
  // value.
  chromeFade_ = new kit::QfTransition(this, 1.0);
  connect(chromeFade_, &kit::QfTransition::valueChanged, this, &QfPhotoViewer::applyChromeOpacity);
  // Installed on the application, so that mouse events sent to pages, bars and their children also
  // reach eventFilter().
  qApp->installEventFilter(this);
  rebuildBars();
  syncPages();
  restartHideTimer();
  // An empty list takes the same way as one emptied later: setConfig() asks for the close from the
  // event loop, after construction.
  if (count == 0) setConfig(config_);
}

QfPhotoViewer::~QfPhotoViewer() {
  qApp->removeEventFilter(this);
  if (paging_) paging_->stop();
  if (return_) return_->stop();
}

bool QfPhotoViewer::pagingAnimates() const {
  return paging_ && paging_->state() == QAbstractAnimation::Running;
}

// The chrome counts as visible during accessible navigation even when the idle timer has hidden
// it.
bool QfPhotoViewer::chromeVisible() const {
  return !chromeHidden_ || accessibleNavigation();
}

// Two factors multiply: the idle fade, and the drag towards dismissal, which takes the bars to 0
// once the offset reaches kDismissDistance.
double QfPhotoViewer::chromeOpacity() const {
  return chromeFade_->value() * (1.0 - std::min(dragOffset_ / kDismissDistance, 1.0));
}

QWidget* QfPhotoViewer::pageWidget(int index) const {
  const auto found = pages_.find(index);
  return found == pages_.end() ? nullptr : found->second.widget.data();
}

QfPhotoPage* QfPhotoViewer::photoPage(int index) const {
  const auto found = pages_.find(index);
  // widget and photo name the same object, so the widget is checked before photo is handed out. A
  // custom page has a widget but a null photo.
  if (found == pages_.end() || !found->second.widget) return nullptr;
  return found->second.photo;
}

int QfPhotoViewer::stripWidth() const {
  return std::max(0, width());
}

// Searches outwards from a start index, the later neighbour before the earlier: from 4 the order
// is 4, 5, 3, 6, 2. A start past the end is allowed: from 8 in a list of 5, nothing is inside
// until the distance reaches 4.
std::optional<int> QfPhotoViewer::findPageByKey(const QString& key, int from) const {
  const int count = config_.count;
  if (!config_.pageKey) return std::nullopt;
  for (int distance = 0;; ++distance) {
    const int after = from + distance;
    const int before = from - distance;
    const bool afterInside = after >= 0 && after < count;
    const bool beforeInside = before >= 0 && before < count;
    if (!afterInside && !beforeInside) {
      // Both sides outside: only a start beyond the list's end can still come back into it.
      if (before >= count || after < 0) continue;
      return std::nullopt;
    }
    if (afterInside && config_.pageKey(after) == key) return after;
    // At distance 0 both sides are the same index, which the line above has already tested.
    if (distance > 0 && beforeInside && config_.pageKey(before) == key) return before;
  }
}

// ---- configuration ----

void QfPhotoViewer::setConfig(QfPhotoViewerConfig config) {
  assertViewerUiThread(this);
  config_ = std::move(config);
  const int count = config_.count;
  if (count == 0) {
    // closeAsked_ limits this to one request until a list with items arrives. The call is deferred
    // so that onEscape does not run inside setConfig() or the constructor, and it is dropped if
    // the viewer is destroyed first.
    if (!closeAsked_) {
      closeAsked_ = true;
      QTimer::singleShot(0, this, [this] {
        if (config_.onEscape) config_.onEscape();
      });
    }
    for (auto& [index, slot] : pages_) {
      if (slot.widget) slot.widget->deleteLater();
    }
    pages_.clear();
    rebuildBars();
    return;
  }
  closeAsked_ = false;
  // The index is only the fallback. With two items inserted before page 5 its key is found at 7
  // and the viewer moves there; if the item is gone, 5 stays and shows whatever is there now, or
  // the last page of a shorter list.
  int target = std::min(currentIndex_, count - 1);
  if (!currentPageKey_.isEmpty() && config_.pageKey(target) != currentPageKey_) {
    if (const std::optional<int> found = findPageByKey(currentPageKey_, currentIndex_)) {
      target = *found;
    }
  }
  const QString targetKey = config_.pageKey(target);
  // The zoom belongs to the item, so another item at the same index clears it too.
  if (target != currentIndex_ || targetKey != currentPageKey_) zoomed_ = false;
  if (target != currentIndex_) {
    currentIndex_ = target;
    // Moves the strip without animation, since it follows the same item or its replacement and
    // nobody paged.
    if (qRound(pagePosition_) != target) {
      stopPaging();
      pagePosition_ = target;
    }
  }
  currentPageKey_ = targetKey;
  if (target != reportedIndex_) {
    reportedIndex_ = target;
    QTimer::singleShot(0, this, [this, target] {
      // reportedIndex_ changes at once but the callback comes later, so the check drops a report
      // that another page has overtaken in the meantime.
      if (reportedIndex_ == target && config_.onPageSettled) config_.onPageSettled(target);
    });
  }
  // Pages whose item changed are built again; the others keep their state.
  for (auto it = pages_.begin(); it != pages_.end();) {
    // Slots are held by index, so an item that moved counts as changed. Inserting x before a, b, c
    // leaves slots 0 to 2 with keys that no longer match, and all three are built anew.
    if (it->first >= count || config_.pageKey(it->first) != it->second.key) {
      if (it->second.widget) it->second.widget->deleteLater();
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  syncPages();
  const QString barsKey = config_.barsKey ? config_.barsKey(currentIndex_) : QString();
  // Without barsKey there is nothing to compare, so the bars are rebuilt on every call.
  if (!config_.barsKey || barsIndex_ != currentIndex_ || barsKey != barsKey_ || !topBar_) {
    rebuildBars();
  }
}

// ---- the strip ----

void QfPhotoViewer::setPagePosition(double position) {
  pagePosition_ = position;
  // The current page switches halfway: 2.4 still belongs to page 2, 2.6 to page 3. The bars
  // therefore change during the movement, while onPageSettled waits for settle().
  const int page = std::clamp(int(std::lround(position)), 0, std::max(0, config_.count - 1));
  if (page != currentIndex_) pageChanged(page);
  syncPages();
}

void QfPhotoViewer::pageChanged(int page) {
  currentIndex_ = page;
  zoomed_ = false;
  currentPageKey_ = config_.pageKey ? config_.pageKey(page) : QString();
  rebuildBars();
}

// Reports a page only if it differs from the last one reported, so a swipe that falls back to its
// start stays silent.
void QfPhotoViewer::settle() {
  const int p = int(std::lround(pagePosition_));
  if (p != reportedIndex_ && p < config_.count) {
    // Has to precede syncPages(), which compares each custom page with pageStateOf(), and that
    // reads reportedIndex_.
    reportedIndex_ = p;
    syncPages();
    if (config_.onPageSettled) config_.onPageSettled(p);
  }
}

// Uses the reported page and not the nearest one, so a custom page becomes current when the strip
// comes to rest and not halfway through a swipe.
QfPhotoViewerPageState QfPhotoViewer::pageStateOf(int index) const {
  return {index == reportedIndex_, chromeVisible()};
}

void QfPhotoViewer::syncPages() {
  const int count = config_.count;
  // Keeps one page beyond what is on screen on either side: position 3 gives pages 2 to 4,
  // position 3.4 gives 2 to 5. An empty list gives last = -1 and builds nothing.
  const int first = std::max(0, int(std::floor(pagePosition_)) - 1);
  const int last = std::min(count - 1, int(std::ceil(pagePosition_)) + 1);
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (it->first < first || it->first > last) {
      if (it->second.widget) it->second.widget->deleteLater();
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = first; i <= last; ++i) {
    auto found = pages_.find(i);
    if (found == pages_.end()) {
      Slot& slot = pages_[i];
      // The slot is already in the map, and buildPage() fills it in place.
      buildPage(i, slot);
    } else if (!found->second.photo && found->second.state.isCurrent != pageStateOf(i).isCurrent) {
      rebuildPage(i);
    }
  }
  layoutPages();
}

void QfPhotoViewer::rebuildPage(int index) {
  Slot& slot = pages_[index];
  if (slot.widget) slot.widget->deleteLater();
  slot = Slot{};
  buildPage(index, slot);
}

QWidget* QfPhotoViewer::buildPage(int index, Slot& slot) {
  slot.key = config_.pageKey ? config_.pageKey(index) : QString();
  slot.state = pageStateOf(index);
  QfStripSwipe swipe{[this] { swipeStart(); }, [this](double dx) { swipeUpdate(dx); },
                     [this](double vx) { swipeEnd(vx); }};
  // A null result from customPage falls back to an ordinary photo page.
  QWidget* custom = config_.customPage ? config_.customPage(index, slot.state, this) : nullptr;
  if (custom) {
    slot.widget = new QfPhotoViewerCustomPage(custom, swipe, this, this);
    slot.photo = nullptr;
  } else {
    auto* photo = new QfPhotoPage(cache_, config_.maximumZoom, this);
    photo->setImageSize(config_.imageSize ? config_.imageSize(index) : std::nullopt);
    if (config_.pageLabel) photo->setSemanticsLabel(config_.pageLabel(index));
    photo->setStripSwipe(swipe);
    photo->state().onZoomChanged = [this, index](bool zoomed) {
      // Neighbours keep their own zoom state, but only the current page may set the flag that
      // blocks swiping.
      if (index == currentIndex_) zoomed_ = zoomed;
    };
    slot.widget = photo;
    slot.photo = photo;
  }
  slot.widget->lower();
  // A child added to a parent that is already visible stays hidden until it is shown.
  slot.widget->show();
  return slot.widget;
}

// Places each page by its distance from pagePosition_: at width 800 and position 2.25, page 2 sits
// at -200 and page 3 at 600. It also decides when pictures are asked for; paging alone leaves the
// size as it was and asks for nothing new.
void QfPhotoViewer::layoutPages() {
  const int w = stripWidth();
  const int h = height();
  const int left = (width() - w) / 2;
  for (auto& [index, slot] : pages_) {
    if (!slot.widget) continue;
    const int x = left + int(std::lround((index - pagePosition_) * w));
    slot.widget->setGeometry(x, int(std::lround(dragOffset_)), w, h);
    // While the viewer is hidden nothing is requested; showEvent() comes back here for that.
    if (!slot.photo || !isVisible() || w <= 0 || h <= 0 || slot.requested == QSize(w, h)) {
      continue;
    }
    // The first request goes out at once. Later size changes restart the 150 ms timer, so dragging
    // a window edge asks again only after the size has held still.
    if (slot.requested.isEmpty()) {
      requestPicture(index, slot);
    } else {
      resizeSettle_.start();
    }
  }
  if (topBar_) topBar_->raise();
  if (bottomBar_) bottomBar_->raise();
}

void QfPhotoViewer::requestPicture(int index, Slot& slot) {
  // Recorded before the request, so that layoutPages() sees this size as handled.
  slot.requested = slot.widget->size();
  if (!config_.pageImage) return;
  // The picture is asked for the page's size at the display's pixel ratio.
  slot.photo->setImage(config_.pageImage(index, QSizeF(slot.requested), devicePixelRatioF()));
}

void QfPhotoViewer::requestResizedPictures() {
  for (auto& [index, slot] : pages_) {
    if (slot.photo && slot.widget && slot.requested != slot.widget->size()) {
      requestPicture(index, slot);
    }
  }
}

// Leaves pagePosition_ between pages when it interrupts a movement. The caller has to start
// another one or settle.
void QfPhotoViewer::stopPaging() {
  if (paging_) {
    paging_->stop();
    paging_->deleteLater();
    paging_ = nullptr;
  }
}

void QfPhotoViewer::goToPage(int target) {
  assertViewerUiThread(this);
  const int count = config_.count;
  if (count == 0) return;
  target = std::clamp(target, 0, count - 1);
  if (target == currentIndex_) return;
  stopPaging();
  // Only a neighbour is animated; a longer jump cuts, which avoids building all the pages in
  // between. During an animation from 2 to 3, Right pressed at 2.3 aims for 3 again, while at 2.6
  // page 3 is already current and it aims for 4.
  if (!kit::QfMotion::reduceMotionOf(this, false) && std::abs(target - currentIndex_) <= 1) {
    animatePageTo(target, kPageAnimationMs);
  } else {
    setPagePosition(target);
    settle();
  }
}

void QfPhotoViewer::swipeStart() {
  stopPaging();
  swiping_ = true;
}

void QfPhotoViewer::swipeUpdate(double dx) {
  const int w = stripWidth();
  // Movement is ignored while the picture is zoomed, when a drag should pan it.
  if (!swiping_ || zoomed_ || w <= 0 || config_.count == 0) return;
  // Dragging left raises the position: -200 pixels on a strip 800 wide add 0.25. The clamp stops
  // the strip at its first and last page.
  setPagePosition(std::clamp(pagePosition_ - dx / w, 0.0, double(config_.count - 1)));
}

void QfPhotoViewer::swipeEnd(double velocityX) {
  if (!swiping_) return;
  swiping_ = false;
  if (config_.count == 0) return;
  // A slow release goes to the nearest page. From 2.3, a speed of -400 gives floor 2 + 1 = 3 and a
  // speed of 400 gives ceil 3 - 1 = 2.
  int target = int(std::lround(pagePosition_));
  if (velocityX <= -kSwipeFlingSpeed) target = int(std::floor(pagePosition_)) + 1;
  if (velocityX >= kSwipeFlingSpeed) target = int(std::ceil(pagePosition_)) - 1;
  target = std::clamp(target, 0, config_.count - 1);
  // No animation will run, so the page has to be reported here.
  if (pagePosition_ == target) {
    settle();
    return;
  }
  const int ms = kit::QfMotion::duration(this, kPageAnimationMs, false);
  if (ms == 0) {
    setPagePosition(target);
    settle();
    return;
  }
  animatePageTo(target, ms);
}

void QfPhotoViewer::animatePageTo(int target, int ms) {
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(ms);
  // Starts from the fractional position, so a strip caught in the middle continues without a jump.
  animation->setStartValue(pagePosition_);
  animation->setEndValue(double(target));
  animation->setEasingCurve(viewerEaseOut());
  connect(animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setPagePosition(value.toDouble()); });
  connect(animation, &QVariantAnimation::finished, this, [this, animation, target] {
    setPagePosition(target);
    // Cleared before settle(), whose callback may start another page change and needs to find no
    // old animation.
    if (paging_ == animation) paging_ = nullptr;
    animation->deleteLater();
    settle();
  });
  paging_ = animation;
  animation->start();
}

// ---- chrome ----

void QfPhotoViewer::rebuildBars() {
  for (QWidget* bar : {topBar_, bottomBar_}) {
    if (!bar) continue;
    bar->hide();
    // Deferred, because a bar's own button may have led here and its handler is still running.
    bar->deleteLater();
  }
  topBar_ = bottomBar_ = nullptr;
  // Each effect belongs to its bar through setGraphicsEffect() and goes with it, so both pointers
  // are dropped together.
  topOpacity_ = bottomOpacity_ = nullptr;
  barsIndex_ = currentIndex_;
  barsKey_ = config_.barsKey && config_.count > 0 ? config_.barsKey(currentIndex_) : QString();
  // The top bar is built for an empty list too; the bottom bar needs an item.
  if (config_.topBar) topBar_ = config_.topBar(currentIndex_, this);
  if (config_.count > 0 && config_.bottomBar) bottomBar_ = config_.bottomBar(currentIndex_, this);
  if (topBar_) {
    topOpacity_ = new QGraphicsOpacityEffect(topBar_);
    topBar_->setGraphicsEffect(topOpacity_);
    topBar_->show();
  }
  if (bottomBar_) {
    bottomOpacity_ = new QGraphicsOpacityEffect(bottomBar_);
    bottomBar_->setGraphicsEffect(bottomOpacity_);
    bottomBar_->show();
  }
  placeBars();
  applyChromeOpacity();
}

void QfPhotoViewer::placeBars() {
  if (topBar_) {
    topBar_->setGeometry(0, 0, width(), topBar_->sizeHint().height());
    topBar_->raise();
  }
  if (bottomBar_) {
    const int h = bottomBar_->sizeHint().height();
    bottomBar_->setGeometry(0, height() - h, width(), h);
    bottomBar_->raise();
  }
}

void QfPhotoViewer::applyChromeOpacity() {
  const double opacity = chromeOpacity();
  const bool visible = chromeVisible();
  // Bars stop taking clicks as soon as hiding or a dismiss drag begins, although they may still be
  // fading. Screen readers lose them only when hidden, not during a drag.
  const bool inert = !visible || dragOffset_ > 0;
  const std::pair<QWidget*, QGraphicsOpacityEffect*> bars[] = {{topBar_, topOpacity_},
                                                               {bottomBar_, bottomOpacity_}};
  for (const auto& [bar, effect] : bars) {
    if (!bar) continue;
    if (effect) effect->setOpacity(opacity);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    kit::setHiddenFromScreenReaders(bar, !visible);
  }
}

void QfPhotoViewer::restartHideTimer() {
  hideTimer_ = timers_->singleShot(config_.chromeHideDelayMs, [this] { hideTimerFired(); });
}

void QfPhotoViewer::hideTimerFired() {
  // The timer is not started again here; showChrome() or unpinning does that.
  if (!isVisible() || chromePinned_) return;
  chromeHidden_ = true;
  // During accessible navigation the chrome stays visible, so there is no fade.
  if (!chromeVisible()) {
    chromeFade_->animateTo(0.0, kit::QfMotion::duration(this, kChromeFadeMs, false));
  }
  applyChromeOpacity();
}

// Runs on each mouse move, press and key in the viewer. The fade starts only if the chrome was
// hidden, but the countdown begins afresh each time unless pinned.
void QfPhotoViewer::showChrome() {
  if (chromeHidden_) {
    chromeHidden_ = false;
    chromeFade_->animateTo(1.0, kit::QfMotion::duration(this, kChromeFadeMs, false));
    applyChromeOpacity();
  }
  if (!chromePinned_) restartHideTimer();
}

// While pinned no countdown runs, so bars under the pointer stay. Pinning also brings back bars
// that had just been hidden, and unpinning starts a full delay.
void QfPhotoViewer::setChromePinned(bool pinned) {
  if (pinned == chromePinned_) return;
  chromePinned_ = pinned;
  if (pinned) {
    hideTimer_.cancel();
    if (chromeHidden_) {
      chromeHidden_ = false;
      chromeFade_->animateTo(1.0, kit::QfMotion::duration(this, kChromeFadeMs, false));
      applyChromeOpacity();
    }
  } else {
    restartHideTimer();
  }
}

// ---- drag to dismiss ----

void QfPhotoViewer::stopReturn() {
  if (return_) {
    return_->stop();
    return_->deleteLater();
    return_ = nullptr;
  }
}

void QfPhotoViewer::dismissDragStart() {
  stopReturn();
}

void QfPhotoViewer::dismissDragUpdate(double dy) {
  // Cannot go below 0, so dragging up only takes back an earlier downward drag.
  dragOffset_ = std::max(0.0, dragOffset_ + dy);
  layoutPages();
  applyChromeOpacity();
}

void QfPhotoViewer::dismissDragEnd(double velocityY) {
  // The return animation scales this fixed start value, since dragOffset_ itself changes with each
  // step.
  dragOffsetAtRelease_ = dragOffset_;
  // Either enough distance or enough speed closes the viewer; speed alone does not count without
  // some offset. The offset is left as it is when closing.
  if (dragOffset_ >= kDismissDistance || (velocityY >= kDismissVelocity && dragOffset_ > 0)) {
    if (config_.onEscape) config_.onEscape();
    return;
  }
  if (dragOffset_ == 0) return;
  const int ms = kit::QfMotion::duration(this, kReturnMs, false);
  if (ms == 0) {
    dismissDragUpdate(-dragOffset_);
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(ms);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // The animation itself runs linearly from 0 to 1, and the curve is applied here. Released at
    // 80, an eased value of 0.5 leaves an offset of 40.
    const double eased = viewerEaseOut().valueForProgress(value.toDouble());
    dragOffset_ = dragOffsetAtRelease_ * (1.0 - eased);
    layoutPages();
    applyChromeOpacity();
  });
  connect(animation, &QVariantAnimation::finished, this, [this, animation] {
    dragOffset_ = 0;
    layoutPages();
    applyChromeOpacity();
    if (return_ == animation) return_ = nullptr;
    animation->deleteLater();
  });
  return_ = animation;
  animation->start();
}

// ---- events ----

void QfPhotoViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey));
}

void QfPhotoViewer::resizeEvent(QResizeEvent*) {
  layoutPages();
  placeBars();
}

void QfPhotoViewer::showEvent(QShowEvent*) {
  // The first pictures are requested here, because earlier layouts ran while the viewer was not
  // visible.
  layoutPages();
  placeBars();
  if (focusedOnce_) return;
  focusedOnce_ = true;
  // Focus is taken once, after the show has been processed, so showing the viewer again does not
  // pull it away from elsewhere.
  QTimer::singleShot(0, this, [this] {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  });
}

bool QfPhotoViewer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::Enter ||
      type == QEvent::Leave) {
    // Objects that are not widgets also pass through an application-wide filter; the cast gives
    // null for them.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == topBar_ || widget == bottomBar_)) {
      if (type == QEvent::Enter) setChromePinned(true);
      if (type == QEvent::Leave) setChromePinned(false);
    }
    // Events elsewhere in the application must not wake the chrome, hence the ancestor test. The
    // filter only watches, and the event goes on to its receiver.
    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonPress) && widget &&
        (widget == this || isAncestorOf(widget))) {
      showChrome();
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool QfPhotoViewer::handleZoomKey(int key, QKeyEvent* event) {
  QfPhotoPage* photo = photoPage(currentIndex_);
  // A custom page has no zoom, so the key is left for the parent.
  if (!photo) {
    event->ignore();
    return true;
  }
  switch (key) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      photo->state().zoomBy(QfPhotoPageState::kZoomInStep);
      break;
    case Qt::Key_Minus:
      photo->state().zoomBy(QfPhotoPageState::kZoomOutStep);
      break;
    default:
      photo->state().resetZoom();
      break;
  }
  event->accept();
  return true;
}

void QfPhotoViewer::keyPressEvent(QKeyEvent* event) {
  showChrome();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool primary = mods & Qt::ControlModifier;
  const bool option = mods & Qt::AltModifier;
  const int key = event->key();
  if (primary && !option) {
    // Equal counts as zoom in because plus often shares its key and would otherwise need Shift.
    if (key == Qt::Key_Equal || key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_0) {
      handleZoomKey(key, event);
      return;
    }
    event->ignore();
    return;
  }
  // Control together with Alt arrives here and is passed on; Shift and the keypad flag do not
  // block the keys below.
  if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    event->ignore();
    return;
  }
  // The arrows follow the reading direction, so Left means the next page in a right-to-left
  // layout. Page Up and Page Down keep their meaning. goToPage() clamps, so a step past either end
  // does nothing.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (key) {
    case Qt::Key_Escape:
      // A held key repeats, but must ask to close only once.
      if (!event->isAutoRepeat() && config_.onEscape) config_.onEscape();
      break;
    case Qt::Key_Left:
      goToPage(currentIndex_ + (rtl ? 1 : -1));
      break;
    case Qt::Key_Right:
      goToPage(currentIndex_ + (rtl ? -1 : 1));
      break;
    case Qt::Key_PageUp:
      goToPage(currentIndex_ - 1);
      break;
    case Qt::Key_PageDown:
      goToPage(currentIndex_ + 1);
      break;
    case Qt::Key_Home:
      goToPage(0);
      break;
    case Qt::Key_End:
      goToPage(config_.count - 1);
      break;
    case Qt::Key_Space:
      if (config_.count == 0) {
        event->ignore();
        return;
      }
      if (!event->isAutoRepeat() && config_.onSpace) config_.onSpace(currentIndex_);
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
}

// ---- custom pages ----

QfPhotoViewerCustomPage::QfPhotoViewerCustomPage(QWidget* content, QfStripSwipe swipe,
                                                 QfPhotoViewer* viewer, QWidget* parent)
    : QWidget(parent), swipe_(std::move(swipe)), viewer_(viewer) {
  content->setParent(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
}

void QfPhotoViewerCustomPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  drag_ = Drag::pending;
  pressAt_ = last_ = event->position();
  lastMs_ = qint64(event->timestamp());
  velocity_ = {};
}

void QfPhotoViewerCustomPage::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::none) return;
  const QPointF position = event->position();
  if (drag_ == Drag::pending) {
    const QPointF moved = position - pressAt_;
    // A move of (4, 4) is about 5.7 pixels and stays pending. last_ keeps the press position
    // meanwhile, so the first update covers the whole distance since the press.
    if (std::hypot(moved.x(), moved.y()) < kCustomDragSlop) return;
    // The direction is chosen once per press; an exact diagonal counts as vertical.
    if (std::abs(moved.x()) > std::abs(moved.y())) {
      drag_ = Drag::swipe;
      if (swipe_.start) swipe_.start();
    } else {
      drag_ = Drag::dismiss;
      if (viewer_) viewer_->dismissDragStart();
    }
  }
  const QPointF delta = position - last_;
  const qint64 ms = qint64(event->timestamp()) - lastMs_;
  // Speed comes from the latest step alone: 8 pixels in 16 ms make 500 per second. Two events with
  // the same timestamp keep the previous value, which avoids dividing by zero.
  if (ms > 0) velocity_ = delta * (1000.0 / double(ms));
  last_ = position;
  lastMs_ = qint64(event->timestamp());
  if (drag_ == Drag::swipe && swipe_.update) swipe_.update(delta.x());
  if (drag_ == Drag::dismiss && viewer_) viewer_->dismissDragUpdate(delta.y());
}

void QfPhotoViewerCustomPage::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = drag_;
  // Reset before the callbacks, which may close the viewer or replace this page.
  drag_ = Drag::none;
  // A pointer held still sends no moves, so its last speed is stale after 100 ms. Zeroing it makes
  // the swipe settle on the nearest page.
  if (qint64(event->timestamp()) - lastMs_ > 100) velocity_ = {};
  if (drag == Drag::swipe && swipe_.end) swipe_.end(velocity_.x());
  if (drag == Drag::dismiss && viewer_) viewer_->dismissDragEnd(velocity_.y());
}

}  // namespace vellora::views
