#pragma once

#include "app/kit/qf/icons.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace vellora::kit {

class MgStyledLabel;
class MgIconView;

// The centred message of a view with nothing to show: at most 400 px wide with 24 px around,
// the icon (32 px, secondary text colour), 12 px, the title (17, weight 600, announced as a
// heading), then, when given, 8 px and the message (14, secondary text colour), and, when there
// are actions, 16 px and the actions in a centred row that wraps (8 px between actions and
// between runs). Takes the action widgets. UI thread only.
class MgEmptyState : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 400;

  MgEmptyState(QString title, std::optional<QString> message, QfIcons icon,
               std::vector<QWidget*> actions = {}, QWidget* parent = nullptr);

  MgIconView* iconView() const { return icon_; }
  MgStyledLabel* titleLabel() const { return title_; }
  // Null without a message.
  MgStyledLabel* messageLabel() const { return message_; }
  // Null without actions.
  QWidget* actionRow() const { return actions_; }

 private:
  MgIconView* icon_;
  MgStyledLabel* title_;
  MgStyledLabel* message_ = nullptr;
  QWidget* actions_ = nullptr;
};

}  // namespace vellora::kit
