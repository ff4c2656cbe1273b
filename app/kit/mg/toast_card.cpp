/*
 * Lays out one toast as a row of icon, message, optional action button and close button, and runs
 * its timeout. The timer starts in the constructor, is cancelled when the pointer enters and
 * starts anew when it leaves. Timeout, close button and action button all end in onDismiss_; the
 * card does not hide or delete itself, so whoever supplies that callback has to remove it.
 */
#include "app/kit/mg/toast_card.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

// Info shares the final return with any value outside the enumerators, so an icon is always
// chosen.
QfIcons iconFor(MgToastKind kind) {
  switch (kind) {
    case MgToastKind::success:
      return QfIcons::success;
    case MgToastKind::error:
      return QfIcons::warning;
    case MgToastKind::info:
      break;
  }
  return QfIcons::info;
}

// The kind's 16-pixel icon in the default icon colour.
class ToastIcon : public QWidget {
 public:
  ToastIcon(QfIcons icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQfIcon(painter, rect(), icon_, 16, QfPalette::iconColorOf(this), this);
  }

 private:
  QfIcons icon_;
};

}  // namespace

// The scheduler is kept by reference and used again on each pointer leave, so it must outlive the
// card.
MgToastCard::MgToastCard(QString message, MgToastKind kind, std::function<void()> action,
                         std::function<void()> onDismiss, TimerScheduler& timers, QWidget* parent)
    : QWidget(parent), kind_(kind), onDismiss_(std::move(onDismiss)), timers_(timers) {
  setObjectName(QStringLiteral("MgToastCard"));
  setFixedWidth(kWidth);
  setAccessibleName(message);
  // Everything on the card counts as the card's: hovering its buttons keeps it.
  setAttribute(Qt::WA_Hover);
  const auto texts = l10n::marrowgateLocalizationsOrEnglish(parent ? parent : this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 4, 4);
  row->setSpacing(0);
  row->addWidget(new ToastIcon(iconFor(kind), this), 0, Qt::AlignVCenter);
  row->addSpacing(8);

  message_ = new QLabel(message, this);
  message_->setWordWrap(true);
  message_->setContentsMargins(0, 4, 0, 4);
  const QfTextStyle style = QfTypography::body14(parent ? parent : this);
  message_->setFont(style.toFont());
  QPalette labelPalette = message_->palette();
  labelPalette.setColor(
      QPalette::WindowText,
      style.color.value_or(QfPalette::of(parent ? parent : this).text()).toQColor());
  message_->setPalette(labelPalette);
  // At most three lines.
  const QFontMetrics metrics(message_->font());
  // The 8 covers the label's 4 px content margins above and below; with a line spacing of 20 the
  // limit is 68.
  message_->setMaximumHeight(3 * metrics.lineSpacing() + 8);
  row->addWidget(message_, 1, Qt::AlignVCenter);

  // An empty action leaves actionButton_ null, so users of actionButton() must check it. Otherwise
  // a press runs the action first and then dismisses the toast.
  if (action) {
    actionButton_ = new MgButton(
        texts->toastAction(),
        [this, action = std::move(action)] {
          action();
          onDismiss_();
        },
        MgButtonKind::text, this);
    row->addWidget(actionButton_, 0, Qt::AlignVCenter);
  }
  closeButton_ = new MgIconButton(
      QfIcons::close, texts->toastDismiss(), [this] { onDismiss_(); }, this);
  row->addWidget(closeButton_, 0, Qt::AlignVCenter);

  // Time counts from construction, not from the first paint.
  startTimer();
  // A live region: read as one unit when it appears.
  QAccessibleEvent shown(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&shown);
}

// Each start grants the full duration, not the remainder: a pointer that enters after 3 s and
// leaves at 10 s puts the dismissal at 15 s.
void MgToastCard::startTimer() {
  // Assigning a new handle cancels the previous timer.
  timer_ = timers_.singleShot(MgToast::kDurationMs, [this] { onDismiss_(); });
}

void MgToastCard::enterEvent(QEnterEvent* event) {
  timer_.cancel();
  QWidget::enterEvent(event);
}

void MgToastCard::leaveEvent(QEvent* event) {
  startTimer();
  QWidget::leaveEvent(event);
}

void MgToastCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  QfBoxDecoration{palette.noticeCardFill(), palette.noticeCardBorder(), 1, QfCornerRadii::all(8)}
      .paint(painter, QRectF(rect()));
}

}  // namespace vellora::kit
