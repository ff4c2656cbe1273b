#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace vellora::kit {
class MgButton;
class MgDialogRoute;
class MgTextField;
}  // namespace vellora::kit

namespace vellora::views {

// The body of the dialog that guards deleting the cloud backup: the summary of what goes, the
// instruction to type the account's e-mail, and the field "backup-delete-email" (focused,
// hinted with the e-mail), digits in tabular figures. Delete (primary) and Enter in the field
// act only while the trimmed text is not empty; they close with true when it matches the
// e-mail (trimmed, any case), else the field shows the mismatch until the next keystroke.
// UI thread only.
class DeleteBackupDialog : public QWidget {
  Q_OBJECT

 public:
  static QWidget* build(kit::MgDialogRoute& route, QString summary, QString confirmText);

  static bool matches(const QString& typed, const QString& confirmText);
  kit::MgTextField* field() const { return field_; }
  kit::MgButton* deleteButton() const { return deleteButton_; }
  bool mismatch() const { return mismatch_; }

 private:
  DeleteBackupDialog(QString summary, QString confirmText, kit::MgDialogRoute& route);
  void edited();
  void follow();
  void confirm();
  void refit();

  QString confirmText_;
  QPointer<kit::MgDialogRoute> route_;
  QPointer<kit::MgButton> deleteButton_;
  kit::MgTextField* field_ = nullptr;
  bool mismatch_ = false;
};

// Opens the dialog over the window of `context` with the theme's barrier: true only when the
// user typed the e-mail and confirmed.
QCoro::Task<bool> showDeleteBackupDialog(QWidget* context, QString summary, QString confirmText);

}  // namespace vellora::views
