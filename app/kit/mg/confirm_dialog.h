#pragma once

#include "app/kit/mg/dialog.h"
#include "app/kit/qf/palette.h"

#include <QPointer>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::kit {

// The two button actions of the kit's yes-or-no dialogs: confirm closes the route with true,
// cancel with false.
std::function<void()> mgConfirmAction(MgDialogRoute& route);
std::function<void()> mgCancelAction(MgDialogRoute& route);

// A small dialog with the title, the message, the close button, then Cancel (or `cancelLabel`,
// secondary) and the confirm button (primary, the default). True only when confirm was
// pressed; Cancel, the close button, Escape and the barrier answer false.
QCoro::Task<bool> showConfirmDialog(QWidget* context, QString confirmLabel, QString message,
                                    QString title, std::optional<QString> cancelLabel = {});

// One button of a choice dialog and the value it answers; without a value it is disabled.
template <typename T>
struct MgChoice {
  QString label;
  std::optional<T> value;
  MgButtonKind kind = MgButtonKind::secondary;
  bool isDefault = false;
};

// A dialog with the title, the optional message and content, the close button and one button
// per choice, dismissible by its barrier: the chosen button's value, or none when dismissed.
template <typename T>
QCoro::Task<std::optional<T>> showChoiceDialog(QWidget* context, std::vector<MgChoice<T>> choices,
                                               QString title, QWidget* content = nullptr,
                                               std::optional<QString> message = {},
                                               MgDialogSize size = MgDialogSize::small) {
  const QfColor barrier = QfPalette::of(context).modalBarrierColor();
  // Not a coroutine itself: the builder is made here and handed over whole.
  std::function<QWidget*(MgDialogRoute&)> builder =
      [choices = std::move(choices), title = std::move(title), content,
       message = std::move(message), size](MgDialogRoute& route) -> QWidget* {
    MgDialog::Config config;
    config.title = title;
    config.message = message;
    config.content = content;
    config.size = size;
    QPointer<MgDialogRoute> owner = &route;
    for (const MgChoice<T>& choice : choices) {
      std::function<void()> onPress;
      if (choice.value) {
        onPress = [owner, value = *choice.value] {
          if (owner) owner->close(QVariant::fromValue(value));
        };
      }
      config.actions.push_back(
          MgDialogAction{choice.label, std::move(onPress), choice.kind, choice.isDefault});
    }
    return new MgDialog(std::move(config), route);
  };
  return showMgDialog<T>(context, std::move(builder), barrier, true);
}

}  // namespace vellora::kit
