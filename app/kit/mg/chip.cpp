/*
 * Splits one pill between two painters: the chip draws the outline and the resting or hover fill,
 * and the label region on top of it draws the pressed fill, the text and the focus ring. Enter and
 * leave events give MgStateFill a new target, and paintEvent asks it for the colour of the moment.
 * The label asks the chip for its text colour at each paint. Keys that the focused child leaves
 * alone travel up to the chip, which handles removal there.
 */
#include "app/kit/mg/chip.h"

#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/close_button.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kChipPillRadius = MgChip::kHeight / 2.0;
constexpr int kStartPadding = 12;
constexpr int kEndPadding = 12;
constexpr int kEndPaddingBeforeClose = 2;
constexpr int kCloseEndGap = 4;

// The chip's label: an interactive region that draws its pressed fill, its text and its focus
// ring. The colour of the text is the chip's.
class ChipLabel : public MgInteractive {
 public:
  ChipLabel(MgChip* chip, QString text, int endPadding)
      : MgInteractive(chip), chip_(chip), text_(std::move(text)), endPadding_(endPadding) {
    setButton(true);
    setSemanticsLabel(text_);
    // Shrinks first when the row is short of space; the text then ends in an ellipsis.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(QfTypography::label13(this).toFont());
    // The text width is rounded up so that a fraction of a pixel cannot force an ellipsis: 40.2 px
    // of text with 12 px at both ends asks for 12 + 41 + 12 = 65 px.
    return QSize(
        kStartPadding + static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + endPadding_,
        MgChip::kHeight);
  }
  QSize minimumSizeHint() const override {
    // Only the padding is guaranteed, so the text can give up all its width: 24 px without a close
    // button, 14 px with one.
    return QSize(kStartPadding + endPadding_, MgChip::kHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const MgStates s = states();
    // This translucent layer lies over the chip's own fill, so a pressed label looks stronger than
    // the hover colour alone.
    if (s & MgState::pressed) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QfPalette::of(this).text().withAlpha(0.1).toQColor());
      painter.drawRoundedRect(box, kChipPillRadius, kChipPillRadius);
    }
    const QRectF textBox = box.adjusted(kStartPadding, 0, -endPadding_, 0);
    drawStyledText(painter, textBox, text_,
                   QfTypography::label13(this).withColor(chip_->labelColor()).withEllipsis());
    if (s & MgState::focused) {
      focusRingDecoration(this, QfCornerRadii::all(kChipPillRadius)).paint(painter, box);
    }
  }

 private:
  // The chip is also this label's parent and owns it, so a plain pointer is enough.
  MgChip* chip_;
  QString text_;
  int endPadding_;
};

}  // namespace

MgChip::MgChip(QString label, std::function<void()> onPress, std::function<void()> onRemove,
               QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      onPress_(std::move(onPress)),
      onRemove_(std::move(onRemove)),
      fill_(new MgStateFill(this)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  labelRegion_ = new ChipLabel(this, label_, onRemove_ ? kEndPaddingBeforeClose : kEndPadding);
  // Without a press handler the region is left with none, which keeps a label that can only be
  // removed from acting as pressable.
  if (onPress_) labelRegion_->setOnPress([this] { onPress_(); });
  row->addWidget(labelRegion_, 1);
  if (onRemove_) {
    // The button's text names the chip's label and is read once here, so a later language change
    // does not reach it.
    const auto texts = l10n::marrowgateLocalizationsOrEnglish(parent ? parent : this);
    closeButton_ = new QfCloseButton(
        texts->removeNamed(label_), [this] { onRemove_(); }, this);
    row->addWidget(closeButton_, 0, Qt::AlignVCenter);
    row->addSpacing(kCloseEndGap);
  }
  // Sets the first target, the 0.06 resting fill, since hovered_ is still false.
  fill_->moveTo(targetFill());
}

MgChip::~MgChip() = default;

QfColor MgChip::targetFill() const {
  // A chip with only a remove handler stays at 0.06 under the pointer, because hovering promises a
  // press.
  return QfPalette::of(this).text().withAlpha(hovered_ && isPressable() ? 0.1 : 0.06);
}

QfColor MgChip::paintedFill() const {
  return fill_->painted(targetFill());
}

QfColor MgChip::labelColor() const {
  const QfPalette& palette = QfPalette::of(this);
  return onPress_ || onRemove_ ? palette.text() : palette.secondaryText();
}

QSize MgChip::sizeHint() const {
  return QSize(layout()->sizeHint().width(), kHeight);
}

QSize MgChip::minimumSizeHint() const {
  return QSize(layout()->minimumSize().width(), kHeight);
}

void MgChip::setHovered(bool hovered) {
  // A repeated value returns early, so the fill is not given the same target again and no repaint
  // is asked for.
  if (hovered == hovered_) return;
  hovered_ = hovered;
  fill_->moveTo(targetFill());
  update();
}

void MgChip::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void MgChip::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

void MgChip::keyPressEvent(QKeyEvent* event) {
  // The label and the close button leave these keys to their chip.
  const bool removeKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  // Shift and the keypad flag are left out of the mask: Shift+Delete still removes the chip, while
  // Ctrl+Backspace goes on to the base class.
  const Qt::KeyboardModifiers held =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (removeKey && onRemove_ && !held) {
    // The event is accepted before the handler runs, and no member is touched afterwards, since
    // the handler may give the chip up.
    event->accept();
    onRemove_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MgChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  // The 1 px outline sits inside the pill's edge.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(palette.controlBorder().toQColor(), 1));
  painter.setBrush(paintedFill().toQColor());
  // The radius shrinks by the same half pixel as the box, 14 to 13.5, so the outer edge of the
  // outline keeps the radius of 14 used by the label's pressed fill and focus ring.
  painter.drawRoundedRect(pill, kChipPillRadius - 0.5, kChipPillRadius - 0.5);
}

}  // namespace vellora::kit
