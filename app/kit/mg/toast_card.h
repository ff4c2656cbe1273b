#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/toast.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vellora::kit {

class MgButton;
class MgIconButton;

// One toast: 360 wide, the notice card fill and border with radius 8, the kind's icon, the
// message (up to three lines), the toast action button when there is an action, and a close
// button. It dismisses itself after 5 s; the pointer resting on it stops that, and leaving
// starts a fresh 5 s. Announced as one live region. UI thread only.
class MgToastCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 360;

  MgToastCard(QString message, MgToastKind kind, std::function<void()> action,
              std::function<void()> onDismiss, TimerScheduler& timers, QWidget* parent = nullptr);

  bool hasTimer() const { return timer_.isActive(); }
  MgButton* actionButton() const { return actionButton_; }
  MgIconButton* closeButton() const { return closeButton_; }
  QLabel* messageLabel() const { return message_; }
  MgToastKind kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void startTimer();

  MgToastKind kind_;
  std::function<void()> onDismiss_;
  TimerScheduler& timers_;
  Timer timer_;
  QLabel* message_;
  MgButton* actionButton_ = nullptr;
  MgIconButton* closeButton_;
};

}  // namespace vellora::kit
