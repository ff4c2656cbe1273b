#pragma once

#include "app/kit/mg/dialog.h"

#include <qcoro/qcorotask.h>

namespace vellora::kit {

// The kit's question whether to leave without saving: a small dialog with the kit's
// unsaved-changes title and message, "Leave Without Saving" (secondary) closing with true and
// "Keep Editing" (primary, the default, so Enter keeps the edits) closing with false.
class MgUnsavedChangesDialog : public MgDialog {
  Q_OBJECT

 public:
  explicit MgUnsavedChangesDialog(MgDialogRoute& route);

  // Shows the dialog over `context`'s window: true to discard; false to keep editing, also when
  // the dialog was dismissed.
  static QCoro::Task<bool> ask(QWidget* context);
};

}  // namespace vellora::kit
