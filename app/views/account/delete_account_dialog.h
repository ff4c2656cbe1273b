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

// The body of the dialog that guards account deletion (medium, dismissible): what deletion
// removes, the instruction to type the expected text (the account's e-mail, else its label),
// and the field "account-delete-email", focused first. Delete (primary) and Enter in the field
// confirm only while the typed text matches: trimmed and in lower case on both sides.
// UI thread only.
class DeleteAccountDialog : public QWidget {
  Q_OBJECT

 public:
  static QWidget* build(kit::MgDialogRoute& route, QString expected);

  static bool matches(const QString& typed, const QString& expected);
  kit::MgTextField* field() const { return field_; }
  bool canDelete() const;

 private:
  DeleteAccountDialog(QString expected, kit::MgDialogRoute& route);
  void follow();
  void confirm();

  QString expected_;
  QPointer<kit::MgDialogRoute> route_;
  QPointer<kit::MgButton> deleteButton_;
  kit::MgTextField* field_ = nullptr;
};

// Opens the delete dialog over the window of `context`: true only when the user confirmed.
QCoro::Task<bool> showDeleteAccountDialog(QWidget* context, QString expected);

}  // namespace vellora::views
