#include "app/views/sidebar/inline_name_editor.h"

#include "app/kit/mg/text_field.h"
#include "app/l10n/app/app_localizations.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace vellora::views {

InlineNameEditor::InlineNameEditor(qint64 albumId, QString currentName, EditingAlbum& editing,
                                   std::function<void(const QString&)> onRename)
    : albumId_(albumId),
      currentName_(std::move(currentName)),
      editing_(editing),
      onRename_(std::move(onRename)) {}

void InlineNameEditor::commitOnce(const std::optional<QString>& text) {
  if (committed_) return;
  committed_ = true;
  commit(text);
}

void InlineNameEditor::commit(const std::optional<QString>& text) {
  if (!isEditingCurrent()) return;
  // Copies first: ending the editing rebuilds the row, which may delete this editor.
  const std::optional<QString> trimmed =
      text ? std::optional<QString>(text->trimmed()) : std::nullopt;
  const QString current = currentName_;
  const auto onRename = onRename_;
  editing_.set(std::nullopt);
  if (trimmed && *trimmed != current && onRename) onRename(*trimmed);
}

bool InlineNameEditor::isEditingCurrent() const {
  return editing_.value() == albumId_;
}

InlineNameField::InlineNameField(qint64 albumId, const QString& currentName, EditingAlbum& editing,
                                 std::function<void(const QString&)> onRename, QWidget* parent)
    : QWidget(parent), editor_(albumId, currentName, editing, std::move(onRename)) {
  auto* column = new QVBoxLayout(this);
  // 1 px below, as the row's box leaves between rows.
  column->setContentsMargins(0, 0, 0, 1);
  column->setSpacing(0);
  kit::MgTextField::Config config;
  config.key = QStringLiteral("sidebar-album-field-%1").arg(albumId);
  config.hint = l10n::AppLocalizations::of(this)->albumNameLabel();
  config.onSubmitted = [this](const QString& text) { editor_.commitOnce(text); };
  field_ = new kit::MgTextField(std::move(config), this);
  column->addWidget(field_);
  QLineEdit* edit = field_->lineEdit();
  edit->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  edit->setText(currentName);
  edit->selectAll();
  edit->installEventFilter(this);
}

void InlineNameField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (focusAsked_) return;
  focusAsked_ = true;
  // After the first frame, so that the field is laid out and shown when it takes the focus.
  QTimer::singleShot(0, this, [this] {
    QLineEdit* edit = field_->lineEdit();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
  });
}

bool InlineNameField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_->lineEdit()) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      editor_.commitOnce(std::nullopt);
      return true;
    }
    // The focus leaving for another widget commits; the window going inactive (another app,
    // or the window closing) or a popup opening over it does not.
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        editor_.commitOnce(field_->lineEdit()->text());
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vellora::views
