/*
 * Asks the user to type a confirmation text before the cloud backup is deleted, and reports the
 * answer as a bool; the deletion itself is left to the caller. showDeleteBackupDialog() opens a
 * route whose builder calls DeleteBackupDialog::build(), which makes the body first, then the
 * surrounding dialog, and then links the body to its Delete button. From there typing runs through
 * edited() and follow(), while Delete and Enter both end in confirm(), which closes the route or
 * shows the mismatch. A private paragraph widget does its own wrapping and painting for the two
 * texts.
 */
#include "app/views/settings/delete_backup_dialog.h"

#include "app/core/ui_thread.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::views {

namespace {

// A wrapped paragraph of body text whose digits sit in equal cells, so that the counts and
// sizes of the summary read as tabular figures.
class DeleteBackupTabularParagraph final : public QWidget {
 public:
  // The parameter has been moved into text_ by the time the body runs, so the accessible name is
  // taken from the member. Without it, assistive tools would find no text, because the paragraph
  // is painted and not a label.
  explicit DeleteBackupTabularParagraph(QString text, QWidget* parent)
      : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setObjectName(QStringLiteral("backup-delete-text"));
    setAccessibleName(text_);
  }

  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  // Uses the same line breaking as paintEvent(), so the reserved height fits what is painted.
  // Rounding up keeps the last line whole: 3 lines of 16.5 need 49.5 and get 50.
  int heightForWidth(int width) const override {
    const QFontMetricsF metrics(style().toFont());
    return int(std::ceil(double(linesAt(width).size()) * metrics.lineSpacing()));
  }
  // A width has to be assumed before the layout assigns one; the height is the one the text needs
  // at that width.
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }
  // The layout asks heightForWidth for the real height; the minimum is one line.
  QSize minimumSizeHint() const override {
    return {80, int(std::ceil(QFontMetricsF(style().toFont()).lineSpacing()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const kit::QfTextStyle body = style();
    const QFont font = body.toFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    if (body.color) painter.setPen(body.color->toQColor());
    // Text is placed by its baseline, so the first line starts one ascent below the top edge;
    // starting at 0 would cut it off.
    double baseline = metrics.ascent();
    for (const QString& line : linesAt(width())) {
      kit::drawTabular(painter, QPointF(0, baseline), line, metrics);
      baseline += metrics.lineSpacing();
    }
  }
  // A change of font or style can move the line breaks, so the layout is told to ask for the
  // height again.
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    updateGeometry();
  }

 private:
  kit::QfTextStyle style() const { return kit::QfTypography::body14(this); }

  // Greedy word wrap on tabular widths; a word wider than the line stands alone.
  QStringList linesAt(int width) const {
    const QFontMetricsF metrics(style().toFont());
    QStringList lines;
    QString line;
    // If "aa bb" fits the width but "aa bb cc" does not, the lines are "aa bb" and "cc". Runs of
    // spaces count as one, and an empty text gives no lines and so height 0.
    for (const QString& word : text_.split(u' ', Qt::SkipEmptyParts)) {
      const QString candidate = line.isEmpty() ? word : line + u' ' + word;
      // The check for an empty line keeps an overlong first word from pushing a blank line before
      // it.
      if (!line.isEmpty() && kit::tabularWidth(candidate, metrics) > width) {
        lines << line;
        line = word;
      } else {
        line = candidate;
      }
    }
    if (!line.isEmpty()) lines << line;
    return lines;
  }

  QString text_;
};

}  // namespace

// Both sides are normalised alike, so " ABC" matches "abc ". Two blank texts would match as well;
// confirm() keeps that case out by returning early when the typed text is blank.
bool DeleteBackupDialog::matches(const QString& typed, const QString& confirmText) {
  return typed.trimmed().toLower() == confirmText.trimmed().toLower();
}

// Leaves deleteButton_ empty, since the button belongs to the dialog that build() makes around
// this body. Until it is set, follow() does nothing.
DeleteBackupDialog::DeleteBackupDialog(QString summary, QString confirmText,
                                       kit::MgDialogRoute& route)
    : confirmText_(std::move(confirmText)), route_(&route) {
  const auto app = l10n::AppLocalizations::of(&route);
  const QString instruction = app->typeAccountEmailToConfirm();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new DeleteBackupTabularParagraph(std::move(summary), this));
  layout->addSpacing(12);
  layout->addWidget(new DeleteBackupTabularParagraph(instruction, this));
  layout->addSpacing(8);
  kit::MgTextField::Config config;
  config.key = QStringLiteral("backup-delete-email");
  config.hint = confirmText_;
  config.semanticsLabel = instruction;
  config.autofocus = true;
  config.inputType = kit::MgTextField::InputType::emailAddress;
  config.onChanged = [this](const QString&) { edited(); };
  config.onSubmitted = [this](const QString&) { confirm(); };
  field_ = new kit::MgTextField(std::move(config), this);
  layout->addWidget(field_);
}

QWidget* DeleteBackupDialog::build(kit::MgDialogRoute& route, QString summary,
                                   QString confirmText) {
  core::assertUiThread("DeleteBackupDialog::build");
  const auto app = l10n::AppLocalizations::of(&route);
  auto* body = new DeleteBackupDialog(std::move(summary), std::move(confirmText), route);
  QPointer<kit::MgDialogRoute> owner = &route;
  kit::MgDialog::Config config;
  config.title = app->deleteBackupTitle();
  config.content = body;
  config.actions.push_back({app->keepBackup(),
                            [owner] {
                              if (owner) owner->close(false);
                            },
                            kit::MgButtonKind::secondary, false});
  // Delete starts without a handler; follow() gives it one once there is text in the field.
  config.actions.push_back({app->deleteAction(), {}, kit::MgButtonKind::primary, false});
  auto* dialog = new kit::MgDialog(std::move(config), route);
  // Relies on Delete being the last action pushed above. An action added after it would make this
  // pointer name the wrong button.
  body->deleteButton_ = dialog->buttons().back();
  body->deleteButton_->setObjectName(QStringLiteral("backup-delete-confirm"));
  // Brings the button in line with the field's initial text, now that there is a button to update.
  body->follow();
  return dialog;
}

// The error is cleared and the dialog resized just when a mismatch is showing, so ordinary typing
// causes no extra layout. The button is updated on each edit.
void DeleteBackupDialog::edited() {
  if (mismatch_) {
    mismatch_ = false;
    field_->setError(std::nullopt);
    refit();
  }
  follow();
}

// Switches the Delete handler with the field's content: spaces alone count as empty and take the
// handler away.
void DeleteBackupDialog::follow() {
  if (!deleteButton_) return;
  if (!field_->lineEdit()->text().trimmed().isEmpty()) {
    QPointer<DeleteBackupDialog> self = this;
    deleteButton_->setOnPress([self] {
      if (self) self->confirm();
    });
  } else {
    deleteButton_->setOnPress({});
  }
}

// Enter calls this directly, whatever handler the button has, so the blank check is needed here
// too. A route that is already gone ends it as well.
void DeleteBackupDialog::confirm() {
  const QString typed = field_->lineEdit()->text();
  if (typed.trimmed().isEmpty() || !route_) return;
  if (matches(typed, confirmText_)) {
    route_->close(true);
    return;
  }
  mismatch_ = true;
  field_->setError(l10n::AppLocalizations::of(this)->deleteBackupEmailMismatch());
  refit();
}

// Called when the error line appears and when it goes, as both change the height the body needs.
void DeleteBackupDialog::refit() {
  // The error line changes the body's height; the route sizes the dialog on its layout requests.
  // The field's own layout settles first, one turn later.
  if (!route_ || !route_->dialog()) return;
  QPointer<QWidget> dialog = route_->dialog();
  // The dialog is the timer's context, so the call is dropped if the dialog is destroyed first.
  // postEvent() takes ownership of the event, which therefore has to be allocated on the heap.
  QTimer::singleShot(0, dialog, [dialog] {
    if (dialog) QCoreApplication::postEvent(dialog, new QEvent(QEvent::LayoutRequest));
  });
}

QCoro::Task<bool> showDeleteBackupDialog(QWidget* context, QString summary, QString confirmText) {
  const kit::QfColor barrier = kit::QfPalette::of(context).modalBarrierColor();
  std::function<QWidget*(kit::MgDialogRoute&)> builder =
      [summary = std::move(summary),
       confirmText = std::move(confirmText)](kit::MgDialogRoute& route) {
        return DeleteBackupDialog::build(route, summary, confirmText);
      };
  auto showing = kit::showMgDialog<bool>(context, std::move(builder), barrier);
  const std::optional<bool> answer = co_await showing;
  // A dialog dismissed without an answer yields none, which counts as not confirmed.
  co_return answer.value_or(false);
}

}  // namespace vellora::views
