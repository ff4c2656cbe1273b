#pragma once

#include <QObject>

namespace vellora::kit {

class OverlayLayer;

// A count of open dialogs of one sort (every modal dialog; the sign-in dialogs). A dialog is
// counted from the moment it opens, checked and raised in one step before any event-loop turn,
// so two opens in the same turn cannot both pass a "one at a time" check; the count drops when
// the dialog's layer finishes or is destroyed. isOpen() follows the count one turn later, so
// it never changes while a view is being built. UI thread only.
class MgDialogCount : public QObject {
  Q_OBJECT

 public:
  explicit MgDialogCount(QObject* parent = nullptr);

  int count() const { return count_; }
  bool isOpen() const { return open_; }

  // Counts `layer` until it finishes. With `exclusive`, refuses (false, nothing counted) while
  // another dialog of this sort is open.
  bool enter(OverlayLayer* layer, bool exclusive = false);

 signals:
  void countChanged(int count);
  void openChanged(bool open);

 private:
  void leave();
  void followLater();

  int count_ = 0;
  bool open_ = false;
};

// Every modal dialog opened through showMgDialog.
MgDialogCount& modalDialogCount();
// The sign-in dialogs: the sign-in presenter opens with exclusive = true.
MgDialogCount& signInDialogCount();

}  // namespace vellora::kit
