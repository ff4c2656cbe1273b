/*
 * Positions a title, an optional description and a control by hand, without a QLayout. arrange()
 * computes the rectangles and the total height for a given width and moves nothing;
 * heightForWidth() returns that height and resizeEvent() applies the rectangles, so the height
 * asked for and the placement agree. Text styles are handled apart from this, in applyStyles(),
 * which runs at construction, on show and on a palette change.
 */
#include "app/kit/mg/labeled_row.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>

#include <algorithm>

namespace vellora::kit {

namespace {

constexpr int kPadding = 4;
constexpr int kRowLabelGap = 16;
constexpr int kStackGap = 8;
constexpr int kDescriptionGap = 2;

QLabel* label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void applyStyle(QLabel* label, const QfTextStyle& style) {
  label->setFont(style.toFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color.value_or(QfColor{}).toQColor());
  label->setPalette(palette);
}

int heightOf(const QWidget* widget, int width) {
  // A wrapped label is as tall as the given width makes it; a widget without such a height, or one
  // that returns a negative value, uses its size hint.
  const int forWidth = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
  return forWidth >= 0 ? forWidth : widget->sizeHint().height();
}

}  // namespace

MgLabeledRow::MgLabeledRow(QString title, std::optional<QString> description, QWidget* control,
                           QWidget* parent)
    : QWidget(parent), control_(control) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  title_ = label(title, this);
  if (description) description_ = label(*description, this);
  applyStyles();
  // The row becomes the control's parent and so deletes it; the QPointer turns null if the control
  // is deleted earlier.
  if (control_) control_->setParent(this);
}

void MgLabeledRow::applyStyles() {
  // Read where the row is shown, so that it follows the theme of its place.
  applyStyle(title_, QfTypography::body14(this));
  if (description_) {
    applyStyle(description_,
               QfTypography::body12(this).withColor(QfPalette::of(this).secondaryText()));
  }
}

void MgLabeledRow::showEvent(QShowEvent* event) {
  applyStyles();
  QWidget::showEvent(event);
}

void MgLabeledRow::changeEvent(QEvent* event) {
  // applyStyles() sets the palettes of the labels, not of the row, so it does not bring this event
  // back.
  if (event->type() == QEvent::PaletteChange) applyStyles();
  QWidget::changeEvent(event);
}

MgLabeledRow::Boxes MgLabeledRow::arrange(int width) const {
  Boxes boxes;
  const bool side = width >= kSideBySideWidth;
  QSize control;
  if (control_) {
    const int limit = side ? width / 2 : width;
    // In a 600 px row the limit is 300: an expanding control gets all 300, one with a 120 px hint
    // keeps 120.
    const bool expanding = control_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    const int controlWidth = expanding ? limit : std::min(control_->sizeHint().width(), limit);
    control = QSize(controlWidth, heightOf(control_, controlWidth));
  }
  // The control is measured first because the wrapped label heights depend on the width it leaves,
  // here 600 - 16 - 120 = 464.
  const int labelWidth =
      side && control_ ? std::max(0, width - kRowLabelGap - control.width()) : width;
  const int titleHeight = heightOf(title_, labelWidth);
  const int descriptionHeight = description_ ? heightOf(description_, labelWidth) : 0;
  const int labelHeight = titleHeight + (description_ ? kDescriptionGap + descriptionHeight : 0);

  if (side) {
    // A 20 px title without description beside a 32 px control gives max(36, 32 + 8) = 40, with
    // the title at y 10 and the control at y 4.
    const int content = std::max(labelHeight, control.height());
    boxes.height = std::max(kMinHeight, content + 2 * kPadding);
    const int labelTop = (boxes.height - labelHeight) / 2;
    boxes.title = QRect(0, labelTop, labelWidth, titleHeight);
    boxes.description =
        QRect(0, labelTop + titleHeight + kDescriptionGap, labelWidth, descriptionHeight);
    boxes.control =
        QRect(QPoint(width - control.width(), (boxes.height - control.height()) / 2), control);
  } else {
    boxes.title = QRect(0, kPadding, labelWidth, titleHeight);
    boxes.description =
        QRect(0, kPadding + titleHeight + kDescriptionGap, labelWidth, descriptionHeight);
    // Stacked, the same sizes put the control at 4 + 20 + 8 = 32 and make the row 32 + 32 + 4 = 68
    // high.
    const int controlTop = kPadding + labelHeight + (control_ ? kStackGap : 0);
    boxes.control = QRect(QPoint(0, controlTop), control);
    boxes.height = std::max(kMinHeight, controlTop + control.height() + kPadding);
  }
  // Mirrors x for right-to-left and leaves y alone, so a reference rectangle 1 px high is enough;
  // in a 600 px row a 120 px control at x 480 moves to 0.
  boxes.title = QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1), boxes.title);
  boxes.description =
      QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1), boxes.description);
  boxes.control = QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1), boxes.control);
  return boxes;
}

QSize MgLabeledRow::sizeHint() const {
  // Never below the side-by-side width, so the hint describes that arrangement.
  const int width = std::max(kSideBySideWidth, title_->sizeHint().width());
  return QSize(width, heightForWidth(width));
}

QSize MgLabeledRow::minimumSizeHint() const {
  return QSize(0, kMinHeight);
}

int MgLabeledRow::heightForWidth(int width) const {
  return arrange(width).height;
}

void MgLabeledRow::resizeEvent(QResizeEvent*) {
  const Boxes boxes = arrange(width());
  title_->setGeometry(boxes.title);
  if (description_) description_->setGeometry(boxes.description);
  if (control_) control_->setGeometry(boxes.control);
}

}  // namespace vellora::kit
