/*
 * Swaps a painted label for a line edit in the same rectangle and back again. Starting an edit
 * copies the configured value into the field, and every way of ending one goes through
 * finishEditing, which restores the label before it reports a changed text. The editing flag ties
 * the parts together: the field's key and focus handlers act only while it is set, and it is
 * cleared before the field is hidden. The control does not store the submitted text itself; the
 * label shows a new value once the owner passes a new configuration.
 */
#include "app/kit/mg/inline_editable.h"

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kInlineRadius = 4;
constexpr int kInlineDisplayPadding = 2;
constexpr int kInlineFieldPadding = 3;
constexpr double kInlineFieldBorder = 1.5;

int lineHeight(const QfTextStyle& style) {
  // Rounded up, so that a fractional font height does not clip the line: 16.4 becomes 17.
  return static_cast<int>(std::ceil(QFontMetricsF(style.toFont()).height()));
}

// The frame of the field while editing: a 1.5 px accent border with radius 4.
class InlineFieldFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the rectangle moves in by half the width, 0.75 px, to keep
    // the whole stroke inside the widget.
    const double half = kInlineFieldBorder / 2;
    painter.setPen(QPen(QfPalette::of(this).accent().toQColor(), kInlineFieldBorder));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kInlineRadius,
                            kInlineRadius);
  }
};

}  // namespace

// The label look: hover fill, focus ring, the value on one line (an empty line when the trimmed
// value is empty). A press does nothing but keeps the control enabled; F2 and a double click
// start editing.
class MgInlineDisplay : public MgInteractive {
 public:
  explicit MgInlineDisplay(MgInlineEditable* owner) : MgInteractive(owner), owner_(owner) {
    fill_ = new MgStateFill(this);
    setObjectName(QStringLiteral("MgInlineEditable"));
    setOnPress([] {});
    // The raw owner pointer is sound here because the owner is the Qt parent and deletes this
    // display.
    setOnDoublePress([owner] { owner->startEditing(); });
    setCursorShape(Qt::IBeamCursor);
    setButton(false);
    setLabelReplacesContent(true);
  }

  void setText(QString text, QfTextStyle style) {
    text_ = std::move(text);
    style_ = std::move(style);
    update();
  }

 protected:
  void onStatesChanged(MgStates states) override {
    fill_->moveTo(MgFills::shown(states) & MgState::hovered ? MgFills::hover(this) : QfColor{});
    MgInteractive::onStatesChanged(states);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Repeats of a held F2 go to the base class and do not start an edit.
    if (event->key() == Qt::Key_F2 && !event->isAutoRepeat()) {
      event->accept();
      owner_->startEditing();
      return;
    }
    MgInteractive::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MgStates s = states();
    const QfColor fill =
        fill_->painted(MgFills::shown(s) & MgState::hovered ? MgFills::hover(this) : QfColor{});
    if (fill.a > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill.toQColor());
      painter.drawRoundedRect(QRectF(rect()), kInlineRadius, kInlineRadius);
    }
    if (!text_.trimmed().isEmpty()) {
      painter.setPen(QfPalette::of(this).text().toQColor());  // for a style without a colour
      drawStyledText(painter,
                     QRectF(rect()).adjusted(kInlineDisplayPadding, 0, -kInlineDisplayPadding, 0),
                     text_, style_.withEllipsis());
    }
    if (s & MgState::focused) {
      focusRingDecoration(this, QfCornerRadii::all(kInlineRadius)).paint(painter, rect());
    }
  }

 private:
  MgInlineEditable* owner_;
  MgStateFill* fill_;
  QString text_;
  QfTextStyle style_;
};

// The field while editing: Enter commits, Escape cancels, losing the focus commits.
class MgInlineField : public QLineEdit {
 public:
  // The Qt parent is the frame that holds the field, so the control to report to is passed
  // separately.
  MgInlineField(MgInlineEditable* owner, QWidget* parent) : QLineEdit(parent), owner_(owner) {
    setObjectName(QStringLiteral("MgInlineEditable campo"));
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Handled before QLineEdit sees the key, and accepted so that the same Escape does not travel
    // on to an enclosing dialog.
    if (event->key() == Qt::Key_Escape && owner_->isEditing()) {
      event->accept();
      owner_->finishEditing(/*commit=*/false, /*refocus=*/true);
      return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && owner_->isEditing()) {
      event->accept();
      owner_->finishEditing(/*commit=*/true, /*refocus=*/true);
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  void focusOutEvent(QFocusEvent* event) override {
    // The base class finishes its own focus handling first, since finishEditing hides this field
    // and may run the owner's callback.
    QLineEdit::focusOutEvent(event);
    // A window that merely went to the background keeps the edit going.
    if (owner_->isEditing() && event->reason() != Qt::ActiveWindowFocusReason) {
      owner_->finishEditing(/*commit=*/true, /*refocus=*/false);
    }
  }

 private:
  MgInlineEditable* owner_;
};

MgInlineEditable::MgInlineEditable(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  display_ = new MgInlineDisplay(this);
  fieldFrame_ = new InlineFieldFrame(this);
  field_ = new MgInlineField(this, fieldFrame_);
  auto* frameRow = new QHBoxLayout(fieldFrame_);
  // Layout margins are whole pixels, so the 1.5 px border takes 2 and the text stays clear of the
  // stroke.
  const int border = static_cast<int>(std::ceil(kInlineFieldBorder));
  frameRow->setContentsMargins(kInlineFieldPadding, border, kInlineFieldPadding, border);
  frameRow->addWidget(field_);
  fieldFrame_->hide();
  display_->setAccessibleDescription(
      l10n::marrowgateLocalizationsOrEnglish(this)->inlineEditHint());
  // Focus given to the control lands on the display; the proxy moves to the field for the length
  // of an edit.
  setFocusProxy(display_);
  applyStyle();
}

MgInlineEditable::~MgInlineEditable() {
  // The field must not commit while it is taken down.
  editing_ = false;
}

QWidget* MgInlineEditable::display() const {
  return display_;
}

QLineEdit* MgInlineEditable::field() const {
  return field_;
}

// During an edit the typed text is left alone, but the commit will compare it with the new value
// and call the new callback.
void MgInlineEditable::setConfig(Config config) {
  config_ = std::move(config);
  applyStyle();
}

QfTextStyle MgInlineEditable::textStyle() const {
  return config_.textStyle.value_or(QfTypography::body14(this));
}

// Brings both the label and the field up to date with the configuration and the palette. The
// field's text is not touched, which makes this harmless in the middle of an edit.
void MgInlineEditable::applyStyle() {
  const QfTextStyle style = textStyle();
  const QfPalette& palette = QfPalette::of(this);
  display_->setText(config_.value, style);
  display_->setSemanticsLabel(config_.label);
  field_->setFont(style.toFont());
  QPalette colours = field_->palette();
  colours.setColor(QPalette::Text, style.color.value_or(palette.text()).toQColor());
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::PlaceholderText, palette.secondaryText().toQColor());
  colours.setColor(QPalette::Highlight, palette.accent().withAlpha(0.3).toQColor());
  colours.setColor(QPalette::HighlightedText, style.color.value_or(palette.text()).toQColor());
  // Setting a palette sends change events and repaints, so an unchanged one is not set again.
  if (colours != field_->palette()) field_->setPalette(colours);
  updateGeometry();
}

void MgInlineEditable::startEditing() {
  // A second call during an edit would overwrite what the user has typed.
  if (editing_) return;
  field_->setText(config_.value);
  field_->setSelection(0, static_cast<int>(config_.value.size()));
  // Set before the field is shown, because the field's handlers ignore keys and focus changes
  // while the flag is off.
  editing_ = true;
  setFocusProxy(field_);
  display_->hide();
  fieldFrame_->show();
  QPointer<MgInlineEditable> self(this);
  QTimer::singleShot(0, this, [self] {
    // The edit may have ended, or the control may have been hidden, before this turn comes.
    if (self && self->isVisible() && self->editing_) self->field_->setFocus(Qt::OtherFocusReason);
  });
}

// Ends the edit on every path: Enter commits and refocuses, Escape only refocuses, and a lost
// focus only commits. Calls outside an edit do nothing.
void MgInlineEditable::finishEditing(bool commit, bool refocus) {
  if (!editing_) return;
  const QString text = field_->text().trimmed();
  // Must come before the field is hidden: hiding a focused field sends it a focus-out, which would
  // otherwise commit a second time, even after Escape.
  editing_ = false;
  setFocusProxy(display_);
  fieldFrame_->hide();
  display_->show();
  QPointer<MgInlineEditable> self(this);
  // Both sides are trimmed, so changing "Plan" to " Plan " submits nothing. Clearing the field of
  // a non-empty value does submit an empty string.
  if (commit && text != config_.value.trimmed() && config_.onSubmitted) {
    const auto onSubmitted = config_.onSubmitted;  // the caller may rebuild this control
    onSubmitted(text);
  }
  // The callback may have deleted this control, so the guard is checked before any member is used
  // again.
  if (refocus && self) {
    QTimer::singleShot(0, this, [self] {
      if (self && self->isVisible()) self->display_->setFocus(Qt::OtherFocusReason);
    });
  }
}

// Sized for the field rather than the label, so that starting an edit does not move the layout. A
// text 50.2 px wide in a font 16.4 px high gives 51 + 6 + 4 = 61 by 17 + 4 = 21.
QSize MgInlineEditable::sizeHint() const {
  const QfTextStyle style = textStyle();
  const double textWidth = QFontMetricsF(style.toFont()).horizontalAdvance(config_.value);
  const int height = lineHeight(style) + 2 * static_cast<int>(std::ceil(kInlineFieldBorder));
  return QSize(static_cast<int>(std::ceil(textWidth)) + 2 * kInlineFieldPadding + 4, height);
}

// The width may shrink to the field's side padding, where the label is cut with an ellipsis; the
// height never goes below one line.
QSize MgInlineEditable::minimumSizeHint() const {
  return QSize(2 * kInlineFieldPadding, sizeHint().height());
}

void MgInlineEditable::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The field's colours come from the palette of the place the control sits in.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
    // applyStyle sets a palette on the field only, not on this widget, so it does not trigger this
    // handler again.
    applyStyle();
  }
}

void MgInlineEditable::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The style is looked up from where the widget sits, so it is read afresh whenever the control
  // is shown.
  applyStyle();
}

// The display and the frame always share the full rectangle, so swapping them needs no new layout.
void MgInlineEditable::resizeEvent(QResizeEvent*) {
  display_->setGeometry(rect());
  fieldFrame_->setGeometry(rect());
}

}  // namespace vellora::kit
