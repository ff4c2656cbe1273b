#pragma once

#include "app/kit/theme/kit_enums.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::library {

// What the folder actions show and ask through the window's kit: toasts, the confirmation
// dialog and the system folder picker. The kit's own controls answer these once they exist;
// tests drive fakes. All UI thread only.

// Queues a toast over the window that holds `context`.
class ToastSink {
 public:
  virtual ~ToastSink() = default;
  virtual void show(QWidget* context, const QString& message, kit::MgToastKind kind) = 0;
};

// What a confirmation dialog shows.
struct ConfirmRequest {
  QString question;
  QString explanation;
  QString confirmLabel;

  bool operator==(const ConfirmRequest&) const = default;
};

// A modal confirmation over the window that holds `context`: true only when the user
// confirmed; false when cancelled or dismissed.
class ConfirmationAsker {
 public:
  virtual ~ConfirmationAsker() = default;
  virtual QCoro::Task<bool> confirm(QPointer<QWidget> context, ConfirmRequest request) = 0;
};

// The system folder picker: the chosen folder, or none when the user cancelled. May throw.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual QCoro::Task<std::optional<QString>> chooseFolder() = 0;
};

}  // namespace vellora::library
