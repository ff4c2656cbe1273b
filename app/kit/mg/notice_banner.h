#pragma once

#include "app/kit/qf/icons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellora::kit {

class MgButton;
class MgIconButton;
class MgStyledLabel;

// The strip at the top of the library's content that tells about the library's state (an
// unavailable folder, the Hidden section, the backup card): panel fill with a 1 px divider along
// the bottom, padding 12/4, a 16 px icon, 8, the message (body 12) taking the width, 8, then a
// text button "section-notice-action" only when both an action label and an action are given
// (and 4 after it), and a 24 px close button "section-notice-dismiss" with the app's
// dismiss-notice tooltip. Announced as one live region. Reads its texts from `parent`'s place, so
// it is built inside a localization scope. UI thread only.
class MgNoticeBanner : public QWidget {
  Q_OBJECT

 public:
  MgNoticeBanner(QString message, QfIcons icon, std::function<void()> onDismiss,
                 std::optional<QString> actionLabel, std::function<void()> onAction,
                 QWidget* parent);

  MgStyledLabel* messageLabel() const { return message_; }
  // Null unless both an action label and an action were given.
  MgButton* actionButton() const { return action_; }
  MgIconButton* dismissButton() const { return dismiss_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  MgStyledLabel* message_;
  MgButton* action_ = nullptr;
  MgIconButton* dismiss_;
};

}  // namespace vellora::kit
