/*
 * Shows a text bubble for a control, driven by an event filter on it. Entering starts a wait,
 * whose end calls showNow(); that builds a new bubble, gives it a placement and inserts it into
 * the window's host. Leaving, pressing, scrolling or hiding ends both the wait and the bubble
 * through hide(). The bubble looks up its theme each time it is measured or painted.
 */
#include "app/kit/mg/tooltip.h"

#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

// Doubles, so that std::max and std::clamp below get arguments of one type.
constexpr double kTooltipEdgeMargin = 8;
constexpr double kVerticalOffset = 24;  // from the control's centre to the bubble's near edge

// Without a tooltip theme, the colours, padding and text come from the palette and typography,
// while the wait, radius and border width keep the defaults of QfTooltipTheme.
QfTooltipTheme tooltipTheme(const QWidget* widget) {
  const QfThemeData* theme = QfThemeScope::themeOf(widget);
  if (theme && theme->tooltip) return *theme->tooltip;
  QfTooltipTheme fallback;
  const QfPalette& palette = QfPalette::of(widget);
  fallback.padding = QMarginsF(8, 4, 8, 4);
  fallback.fill = palette.menuFill();
  fallback.border = palette.controlBorder();
  fallback.text = QfTypography::style(widget, 12);
  return fallback;
}

// One scheduler shared by all tooltips that were given none, created on first use.
TimerScheduler& defaultTimers() {
  static QtTimerScheduler timers;
  return timers;
}

}  // namespace

MgTooltipBubble::MgTooltipBubble(QString label, QString shortcutText, QWidget* opener)
    : OverlayLayer(Kind::free, opener),
      label_(std::move(label)),
      shortcutRun_(shortcutText.isEmpty() ? QString() : QStringLiteral("  ") + shortcutText) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setHandlesEscape(false);
  setObjectName(QStringLiteral("MgTooltipBubble"));
}

// Rounds up so that a fractional text width is not cut: 61.3 of text with 8 of padding on each
// side gives 77.3, so 78.
QSize MgTooltipBubble::sizeHint() const {
  const QfTooltipTheme theme = tooltipTheme(this);
  const QFontMetricsF metrics(theme.text.toFont());
  const double width = metrics.horizontalAdvance(label_ + shortcutRun_);
  return QSize(
      static_cast<int>(std::ceil(width + theme.padding.left() + theme.padding.right())),
      static_cast<int>(std::ceil(metrics.height() + theme.padding.top() + theme.padding.bottom())));
}

void MgTooltipBubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfTooltipTheme theme = tooltipTheme(this);
  QfBoxDecoration box{theme.fill, theme.border, theme.borderWidth,
                      QfCornerRadii::all(theme.radius)};
  box.paint(painter, QRectF(rect()));
  const QFont font = theme.text.toFont();
  const QFontMetricsF metrics(font);
  const QRectF inner = QRectF(rect()).marginsRemoved(theme.padding);
  const QfColor textColor = theme.text.color.value_or(QfPalette::of(this).text());
  painter.setFont(font);
  painter.setPen(textColor.toQColor());
  // drawText() takes a baseline, so the line is centred by its full height and then moved down by
  // its ascent: inner top 4, inner height 17, text height 16 and ascent 12 give 4 + 0.5 + 12 =
  // 16.5.
  const double baseline = inner.top() + (inner.height() - metrics.height()) / 2 + metrics.ascent();
  painter.drawText(QPointF(inner.left(), baseline), label_);
  if (!shortcutRun_.isEmpty()) {
    painter.setPen(QfPalette::of(this).secondaryText().toQColor());
    painter.drawText(QPointF(inner.left() + metrics.horizontalAdvance(label_), baseline),
                     shortcutRun_);
  }
}

// The target must not be null. The scheduler is kept as a plain pointer and must outlive the
// tooltip.
MgTooltip::MgTooltip(QWidget* target, QString label, std::optional<PlatformShortcut> shortcut,
                     bool excludeFromSemantics, TimerScheduler* timers)
    : QObject(target),
      target_(target),
      label_(std::move(label)),
      shortcut_(std::move(shortcut)),
      excludeFromSemantics_(excludeFromSemantics),
      timers_(timers ? timers : &defaultTimers()) {
  target->setAttribute(Qt::WA_Hover);
  target->installEventFilter(this);
  updateSemantics();
}

MgTooltip::~MgTooltip() {
  // Cancels the wait, whose callback holds `this`, and finishes the bubble.
  hide();
}

void MgTooltip::setLabel(QString label) {
  label_ = std::move(label);
  updateSemantics();
  // A bubble's text is fixed at construction, so a showing one is replaced. A wait still running
  // needs nothing: showNow() reads the new text when it ends.
  if (bubble_) showNow();
}

void MgTooltip::setShortcut(std::optional<PlatformShortcut> shortcut) {
  shortcut_ = std::move(shortcut);
  updateSemantics();
  if (bubble_) showNow();
}

void MgTooltip::updateSemantics() {
  if (excludeFromSemantics_ || !target_) return;
  target_->setAccessibleDescription(label_);
}

int MgTooltip::waitMs() const {
  return tooltipTheme(target_).waitMs;
}

// The old bubble goes before the visibility check, so a call on a hidden control leaves no bubble.
void MgTooltip::showNow() {
  wait_.cancel();
  if (bubble_) bubble_->finish();
  bubble_ = nullptr;
  if (!target_ || !target_->isVisible()) return;
  OverlayHost* host = OverlayHost::forWidget(target_);
  const QString shortcutText =
      shortcut_ ? shortcutLabel(*shortcut_, targetPlatformOf(target_)) : QString();
  auto* bubble = new MgTooltipBubble(label_, shortcutText, target_);
  // The placement can run again after the control or the root is gone; the guarded pointers let it
  // keep the bubble where it is.
  QPointer<QWidget> target = target_;
  QPointer<QWidget> root = host->root();
  bubble->setPlacement([bubble, target, root](const QSize& space) {
    if (!target || !root) return bubble->geometry();
    const QSize size = bubble->sizeHint();
    const QRect box(target->mapTo(root, QPoint(0, 0)), target->size());
    const double centreY = box.center().y() + 0.5;
    // For a control at y 100 and 29 high, centreY is 114.5 and top 138.5. A bubble 24 high in a
    // space of 160 would end at 162.5, past 152, so it goes above, at 66.5.
    double top = centreY + kVerticalOffset;
    if (top + size.height() > space.height() - kTooltipEdgeMargin) {
      top = std::max(kTooltipEdgeMargin, centreY - kVerticalOffset - size.height());
    }
    // std::clamp needs its upper bound at or above the lower one: a bubble 296 wide in a space of
    // 300 would give -4, so 8 is used.
    const double maxLeft =
        std::max(kTooltipEdgeMargin, space.width() - size.width() - kTooltipEdgeMargin);
    const double left =
        std::clamp(box.center().x() + 0.5 - size.width() / 2.0, kTooltipEdgeMargin, maxLeft);
    return QRect(QPoint(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top))),
                 size);
  });
  bubble_ = bubble;
  host->insert(bubble);
}

void MgTooltip::hide() {
  wait_.cancel();
  if (bubble_) bubble_->finish();
  bubble_ = nullptr;
}

bool MgTooltip::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return false;
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
      // One entry can send both Enter and HoverEnter; the second must not restart the wait. After
      // a press, the bubble returns only with another enter event.
      if (!bubble_ && !wait_.isActive()) {
        wait_ = timers_->singleShot(waitMs(), [this] { showNow(); });
      }
      break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Hide:
      hide();
      break;
    default:
      break;
  }
  // The control still gets every event.
  return false;
}

}  // namespace vellora::kit
