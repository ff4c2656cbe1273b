#pragma once

#include <QWidget>

#include <functional>

namespace vellora::kit {
class MgButton;
class MgEmptyState;
}  // namespace vellora::kit

namespace vellora::views {

// Shown in place of the Hidden section while it is locked: why, and an Unlock button. When
// the window says the user just came to the section, it asks for authentication by itself
// once, right after its first frame, if it is still shown then.
class HiddenLockedView : public QWidget {
  Q_OBJECT

 public:
  struct Inputs {
    std::function<void()> onUnlock;
    bool promptOnShow = false;
    std::function<void()> onPromptShown;
    bool lastAttemptFailed = false;
  };

  explicit HiddenLockedView(Inputs inputs, QWidget* parent = nullptr);

  // The failure line under the message follows the last attempt.
  void setLastAttemptFailed(bool failed);
  kit::MgEmptyState* emptyState() const { return state_; }
  kit::MgButton* unlockButton() const { return unlock_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message() const;
  void promptAfterFirstFrame();

  Inputs inputs_;
  kit::MgEmptyState* state_ = nullptr;
  kit::MgButton* unlock_ = nullptr;
  bool promptScheduled_ = false;
};

}  // namespace vellora::views
