#pragma once

// A shown English window with the app's toast controller, and the user's side of the kit's
// dialogs: what an open dialog says, a button pressed, the toasts shown.

#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/toast_controller.h"
#include "tests/app/views/albums/album_test_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>

namespace vellora::testing {

struct WindowDriver {
  explicit WindowDriver(kit::TimerScheduler& timers) : toasts(timers) {}
  ~WindowDriver() { toasts.clear(); }

  QPointer<QWidget> context() { return &w.window; }
  kit::MgDialogRoute* topDialog() const {
    return qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&w.window)->topModal());
  }
  kit::MgDialogRoute* waitForDialog() const {
    return QTest::qWaitFor([&] { return topDialog() != nullptr; }, 5000) ? topDialog() : nullptr;
  }
  // The open dialog as its title, its texts and its buttons ("[label]"), one line each.
  QStringList dialogLines() const {
    kit::MgDialogRoute* route = waitForDialog();
    auto* frame = route ? qobject_cast<kit::MgDialog*>(route->dialog()) : nullptr;
    if (!frame) return {};
    QStringList lines{frame->titleLabel()->text()};
    for (QLabel* label : frame->findChildren<QLabel*>()) {
      if (label != frame->titleLabel() && !label->text().isEmpty()) lines << label->text();
    }
    for (kit::MgButton* button : frame->buttons()) lines << "[" + button->label() + "]";
    return lines;
  }
  void press(const QString& label) {
    kit::MgDialogRoute* route = waitForDialog();
    auto* frame = route ? qobject_cast<kit::MgDialog*>(route->dialog()) : nullptr;
    ASSERT_NE(frame, nullptr);
    for (kit::MgButton* button : frame->buttons()) {
      if (button->label() != label) continue;
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
    ADD_FAILURE() << "no button " << label.toStdString();
  }
  // The toasts as "kind: text", oldest first.
  QStringList toastLines() const {
    QStringList lines;
    const char* kinds[] = {"info", "success", "error"};
    for (const kit::MgToast& toast : *toasts.toasts()) {
      lines << QString::fromLatin1(kinds[int(toast.kind)]) + ": " + toast.message;
    }
    return lines;
  }

  // An action started now whose answer comes later (after its dialogs).
  template <typename T>
  struct Running {
    std::shared_ptr<std::optional<T>> answer = std::make_shared<std::optional<T>>();
    QCoro::Task<> task;
    bool done() const { return answer->has_value(); }
  };
  template <typename T>
  Running<T> start(QCoro::Task<T> action) {
    Running<T> running;
    running.task = [](QCoro::Task<T> action,
                      std::shared_ptr<std::optional<T>> answer) -> QCoro::Task<> {
      *answer = co_await std::move(action);
    }(std::move(action), running.answer);
    views::testing::EnglishWindow::settle();
    return running;
  }
  template <typename T>
  T finish(Running<T>& running) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.done(); }, 20'000));
    return running.done() ? **running.answer : T();
  }
  // Runs an action that asks once: answers `label`, and keeps the dialog's lines.
  bool answering(QCoro::Task<bool> action, const QString& label, QStringList* lines = nullptr) {
    Running<bool> running = start(std::move(action));
    if (lines) *lines = dialogLines();
    press(label);
    return finish(running);
  }

  views::testing::EnglishWindow w;
  kit::MgToastController toasts;
};

}  // namespace vellora::testing
