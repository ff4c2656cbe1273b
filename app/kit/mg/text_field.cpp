/*
 * Builds a text input from a column with an outlined box around a QLineEdit and an error line
 * beneath it. The border is never stored: FieldBox asks border() on each paint, and that derives
 * it from focus, enabled state and error. Whatever changes one of these therefore only has to
 * repaint the box, which eventFilter(), changeEvent() and setError() do. Fonts and colours are
 * pushed into the children by applyPalette() at construction, on every show and on a palette
 * change.
 */
#include "app/kit/mg/text_field.h"

#include "app/kit/qf/icons.h"
#include "app/kit/qf/typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

constexpr double kFieldRadius = 6;

// A 2-pixel caret.
class CaretStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// QWidget::setStyle() does not take ownership, so one shared instance is created on first use and
// kept for the life of the program; no line edit can outlive it.
QStyle* caretStyle() {
  static auto* style = new CaretStyle;
  return style;
}

// The outlined box: paints the fill and the border of its field's state.
class FieldBox : public QWidget {
 public:
  FieldBox(MgTextField* field) : QWidget(field), field_(field) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MgFieldBorder border = field_->border();
    // A pen is centred on its path, so the path moves inwards by half the width to keep the whole
    // stroke inside the widget. The radius shrinks equally: a 2 px border gives half 1 and path
    // radius 5, and its outer edge still has radius 6.
    const double half = border.width / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    painter.setPen(QPen(border.colour.toQColor(), border.width));
    painter.setBrush(QfPalette::of(this).background().toQColor());
    painter.drawRoundedRect(box, kFieldRadius - half, kFieldRadius - half);
  }

 private:
  MgTextField* field_;
};

// A prefix or suffix slot: at least 28 x 16, its widget centred.
QWidget* slot(QWidget* content, QWidget* parent) {
  // Reparenting hands the caller's widget to the holder, which is itself owned by the box, so the
  // content is destroyed along with the field.
  auto* holder = new QWidget(parent);
  holder->setMinimumSize(28, 16);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  content->setParent(holder);
  layout->addWidget(content, 0, Qt::AlignCenter);
  return holder;
}

class WarningIcon : public QWidget {
 public:
  explicit WarningIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQfIcon(painter, rect(), QfIcons::warning, 16, QfPalette::iconColorOf(this), this);
  }
};

}  // namespace

MgTextField::MgTextField(Config config, QWidget* parent)
    : QWidget(parent), error_(std::move(config.error)), autofocus_(config.autofocus) {
  if (!config.key.isEmpty()) setObjectName(config.key);
  if (config.semanticsLabel) setAccessibleName(*config.semanticsLabel);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  box_ = new FieldBox(this);
  box_->setMinimumHeight(kMinHeight);
  auto* row = new QHBoxLayout(box_);
  // The border's width stays inside these paddings.
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(0);
  if (config.prefixIcon) row->addWidget(slot(config.prefixIcon, box_));
  edit_ = new QLineEdit(box_);
  edit_->setFrame(false);
  edit_->setStyle(caretStyle());
  edit_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  if (config.hint) edit_->setPlaceholderText(*config.hint);
  if (config.inputType == InputType::emailAddress) {
    edit_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  }
  if (config.semanticsLabel) edit_->setAccessibleName(*config.semanticsLabel);
  // Focus lands on the inner line edit and not on this widget, so its focus events have to be
  // watched from outside to keep the border current.
  edit_->installEventFilter(this);
  row->addWidget(edit_, 1);
  if (config.suffix) row->addWidget(slot(config.suffix, box_));
  column->addWidget(box_);

  errorLine_ = new QWidget(this);
  auto* errorRow = new QHBoxLayout(errorLine_);
  errorRow->setContentsMargins(0, 0, 0, 0);
  errorRow->setSpacing(4);
  errorRow->addWidget(new WarningIcon(errorLine_), 0, Qt::AlignTop);
  errorText_ = new QLabel(errorLine_);
  errorText_->setWordWrap(true);
  errorText_->setTextFormat(Qt::PlainText);
  errorRow->addWidget(errorText_, 1);
  column->addWidget(errorLine_);

  // textEdited fires for the user's edits but not for setText(), so a caller that sets the text
  // through lineEdit() does not trigger its own onChanged.
  if (config.onChanged) {
    connect(edit_, &QLineEdit::textEdited, this,
            [onChanged = std::move(config.onChanged)](const QString& text) { onChanged(text); });
  }
  if (config.onSubmitted) {
    connect(edit_, &QLineEdit::returnPressed, this,
            [this, onSubmitted = std::move(config.onSubmitted)] { onSubmitted(edit_->text()); });
  }
  // Needed even without an error: a child left alone would appear together with its parent, so the
  // error line must be hidden explicitly.
  setError(error_);
  applyPalette();
}

MgTextField::~MgTextField() = default;

void MgTextField::setError(std::optional<QString> error) {
  error_ = std::move(error);
  errorText_->setText(error_.value_or(QString()));
  // Presence decides, not content: an error holding an empty string still shows the line with its
  // icon and selects the error border.
  errorLine_->setVisible(error_.has_value());
  box_->update();
}

MgFieldBorder MgTextField::borderFor(const QfPalette& palette, bool focused, bool enabled,
                                     bool hasError) {
  // The order of the tests is the priority. A focused, enabled field with an error gets the 2 px
  // accent border, not the error's 1.5 px; a disabled field with an error gets the 1.5 px border,
  // not the faded one.
  if (focused && enabled) return {2, palette.accent()};
  if (hasError) return {1.5, palette.text()};
  if (!enabled) return {1, palette.controlBorder().withAlpha(0.5)};
  return {1, palette.controlBorder()};
}

MgFieldBorder MgTextField::border() const {
  return borderFor(QfPalette::of(this), edit_->hasFocus(), isEnabled(), error_.has_value());
}

bool MgTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // update() only schedules a paint, so border() reads the focus state later, once this event
    // has been handled. The event itself is passed on, as the line edit needs it too.
    box_->update();
  }
  return QWidget::eventFilter(watched, event);
}

void MgTextField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) box_->update();
  // applyPalette() sets palettes on the children and not on this widget, so it does not trigger
  // this branch again.
  if (event->type() == QEvent::PaletteChange) applyPalette();
  QWidget::changeEvent(event);
}

void MgTextField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyPalette();
  // Only the first show takes the focus; hiding and showing the field again leaves the focus where
  // the user put it.
  if (autofocus_ && !autofocusDone_) {
    autofocusDone_ = true;
    edit_->setFocus(Qt::OtherFocusReason);
  }
}

void MgTextField::applyPalette() {
  // The kit's fonts and colours over whatever the theme scope gave stock widgets, read where the
  // field is shown.
  const QfPalette& palette = QfPalette::of(this);
  edit_->setFont(QfTypography::body14(this).toFont());
  errorText_->setFont(QfTypography::body12(this).toFont());
  // Starts from the current palette so that the roles not set here keep their values. The
  // transparent base lets the fill painted by FieldBox show through the line edit.
  QPalette edit = edit_->palette();
  edit.setColor(QPalette::Base, Qt::transparent);
  edit.setColor(QPalette::Text, palette.text().toQColor());
  edit.setColor(QPalette::PlaceholderText, palette.placeholderText().toQColor());
  edit_->setPalette(edit);
  QPalette error = errorText_->palette();
  error.setColor(QPalette::WindowText, palette.text().toQColor());
  errorText_->setPalette(error);
}

}  // namespace vellora::kit
