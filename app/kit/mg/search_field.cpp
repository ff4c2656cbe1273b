/*
 * Puts a frameless QLineEdit between a search glyph and a clear button, inside a box that the
 * widget paints itself. Typing reaches the callback through textEdited, which setText does not
 * emit, while the clear button follows textChanged, which comes for both. For that reason clear()
 * calls the callback on its own. An event filter on the input repaints the border when the focus
 * changes and sends Escape to the same clear() as the button.
 */
#include "app/kit/mg/search_field.h"

#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace vellora::kit {

namespace {

constexpr int kSearchFieldMinHeight = 32;
constexpr int kSearchFieldSlot = 28;
constexpr int kIcon = 16;
constexpr int kClearButton = 24;
constexpr double kSearchFieldRadius = 6;

// The search glyph in its slot.
class SearchIcon : public QWidget {
 public:
  explicit SearchIcon(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kSearchFieldSlot);
    // Presses on the glyph go to the field beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQfIcon(painter, rect(), QfIcons::search, kIcon, QfPalette::of(this).secondaryText(), this);
  }
};

}  // namespace

MgSearchField::MgSearchField(QString placeholder, std::function<void(const QString&)> onChanged,
                             bool autofocus, QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      autofocus_(autofocus),
      input_(new QLineEdit(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Focus given to the field lands in the line edit.
  setFocusProxy(input_);
  input_->setFrame(false);
  input_->setPlaceholderText(placeholder);
  input_->setAccessibleName(placeholder);
  input_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  input_->setFont(QfTypography::body14(this).toFont());
  input_->installEventFilter(this);

  clear_ = new MgIconButton(
      QfIcons::close, l10n::marrowgateLocalizationsOrEnglish(this)->searchClear(),
      [this] { clear(); }, this);
  clear_->setButtonSize(kClearButton, kIcon);
  clear_->hide();

  auto* row = new QHBoxLayout(this);
  // The 4 px at the end match the space above and below the button: (32 - 24) / 2.
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(0);
  row->addWidget(new SearchIcon(this));
  row->addWidget(input_, 1);
  row->addWidget(clear_, 0, Qt::AlignVCenter);

  connect(input_, &QLineEdit::textChanged, this,
          [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
  connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (onChanged_) onChanged_(text);
  });
  updateColours();
}

QString MgSearchField::text() const {
  return input_->text();
}

void MgSearchField::clear() {
  // Emits textChanged, which hides the clear button before the callback runs. The callback is
  // called even when the text was empty already.
  input_->setText(QString());
  input_->setCursorPosition(0);
  if (onChanged_) onChanged_(QString());
}

QSize MgSearchField::sizeHint() const {
  // The vertical policy is Fixed, so this is the field's height: 32, or more when a large font
  // makes the input taller.
  return QSize(240, std::max(kSearchFieldMinHeight, input_->sizeHint().height()));
}

QSize MgSearchField::minimumSizeHint() const {
  // The icon slot, the clear button and 40 px for text: 28 + 24 + 40 = 92.
  return QSize(kSearchFieldSlot + kClearButton + 40, kSearchFieldMinHeight);
}

bool MgSearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // The border is drawn by this widget, which Qt does not repaint when its child gains or
        // loses the focus.
        update();
        break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A repeat from a held key never clears; it takes a fresh press.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && !input_->text().isEmpty()) {
          clear();
          // Accepting and returning true are both needed to keep Qt from offering the key to the
          // parents, where the same press could close an enclosing dialog.
          key->accept();
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MgSearchField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (autofocus_ && !focusedOnce_) {
    // Later shows leave the focus where it is.
    focusedOnce_ = true;
    input_->setFocus(Qt::OtherFocusReason);
  }
}

void MgSearchField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    updateColours();
  }
}

void MgSearchField::updateColours() {
  const QfPalette& palette = QfPalette::of(this);
  // Starts from the input's current palette, so roles not set below keep their colours.
  QPalette colours = input_->palette();
  // Lets the background painted by this widget show through the input.
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, palette.text().toQColor());
  colours.setColor(QPalette::PlaceholderText, palette.placeholderText().toQColor());
  colours.setColor(QPalette::Highlight, palette.accent().withAlpha(0.3).toQColor());
  colours.setColor(QPalette::HighlightedText, palette.text().toQColor());
  input_->setPalette(colours);
}

void MgSearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const MgFieldBorder border = MgTextField::borderFor(palette, input_->hasFocus(), isEnabled(),
                                                      /*hasError=*/false);
  // A pen is centred on its path, so the box moves in by half the width to keep the line inside
  // the widget. The radius shrinks by the same amount: with a 2 px border the path has radius 5
  // and the outer edge keeps 6.
  const double half = border.width / 2;
  const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
  painter.setBrush(palette.background().toQColor());
  painter.setPen(QPen(border.colour.toQColor(), border.width));
  painter.drawRoundedRect(box, kSearchFieldRadius - half, kSearchFieldRadius - half);
}

}  // namespace vellora::kit
