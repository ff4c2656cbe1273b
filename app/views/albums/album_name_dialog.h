#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::kit {
class MgButton;
class MgDialogRoute;
class MgTextField;
}  // namespace vellora::kit

namespace vellora::views {

// The work behind the submit button: given the typed text (untrimmed), the error to show under
// the field, or none when the name was taken and the work is done. It catches its own failures
// and answers them as text.
using AlbumNameSubmit = std::function<QCoro::Task<std::optional<QString>>(QString text)>;

// The body of the modal dialog that asks for an album's name: the field "album-name-field"
// (focused when the dialog opens, the error under it) and the state behind the two buttons.
// Submitting while a submit runs does nothing, and the submit button is disabled meanwhile; an
// accepted name closes the dialog with true; a refused one shows its error, which the next edit
// clears. Cancel closes with false at any time; a submit still running then ends unheard.
// UI thread only.
class AlbumNameDialog : public QWidget {
  Q_OBJECT

 public:
  struct Inputs {
    QString title;
    std::optional<QString> message;
    QString submitLabel;
    QString initialText;
    AlbumNameSubmit onSubmit;
  };

  // Builds the whole dialog (the kit's frame, small, with this body) for `route`.
  static QWidget* build(kit::MgDialogRoute& route, Inputs inputs);

  kit::MgTextField* field() const { return field_; }
  bool isBusy() const { return busy_; }
  // The submit button and Enter in the field.
  void submit();

 private:
  AlbumNameDialog(Inputs inputs, kit::MgDialogRoute& route);
  QCoro::Task<> runSubmit();
  void setBusy(bool busy);

  Inputs inputs_;
  QPointer<kit::MgDialogRoute> route_;
  QPointer<kit::MgButton> submitButton_;
  kit::MgTextField* field_ = nullptr;
  bool busy_ = false;
};

// Opens the album name dialog over the window of `context` with an empty field: true when it
// closed after an accepted name, false when cancelled, none when dismissed (Escape, the
// barrier, the close button).
QCoro::Task<std::optional<bool>> showTextInputDialog(QWidget* context, QString submitLabel,
                                                     std::optional<QString> message,
                                                     AlbumNameSubmit onSubmit, QString title);

}  // namespace vellora::views
