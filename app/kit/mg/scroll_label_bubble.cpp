/*
 * Shows one line of text in a small box that starts to fade in when it is constructed and takes
 * its look from the theme's tooltip entry if there is one. Measuring and painting both get their
 * style from bubbleText(), so that the size fits what is drawn. Setting a text only asks for a
 * repaint: the holder has to apply the result of sizeFor() itself.
 */
#include "app/kit/mg/scroll_label_bubble.h"

#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/typography.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kBubblePaddingX = 8;
constexpr double kBubblePaddingY = 4;
constexpr double kBubbleRadius = 4;
constexpr int kFadeInMs = 120;

QfTextStyle bubbleText(const QWidget* widget) {
  const QfThemeData* theme = QfThemeScope::themeOf(widget);
  QfTextStyle style = QfTypography::body12(widget);
  // The tooltip's text style is merged over the body style, which stands alone when the theme has
  // no tooltip entry.
  if (theme && theme->tooltip) style = style.merged(theme->tooltip->text);
  return style.withEllipsis();
}

}  // namespace

MgScrollLabelBubble::MgScrollLabelBubble(QWidget* parent)
    : QWidget(parent), fadeIn_(new QfTransition(this, 0)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  connect(fadeIn_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
  fadeIn_->animateTo(1, QfMotion::duration(this, kFadeInMs));
}

double MgScrollLabelBubble::opacity() const {
  return fadeIn_->value();
}

void MgScrollLabelBubble::finishFadeIn() {
  fadeIn_->animateTo(1, 0);
}

void MgScrollLabelBubble::setText(QString text) {
  if (text == text_) return;
  text_ = std::move(text);
  update();
}

QSize MgScrollLabelBubble::sizeFor(double maxWidth) const {
  const QFontMetricsF metrics(bubbleText(this).toFont());
  // A text 50 wide asks for 66 with its padding, and a maxWidth of 60.7 cuts that to 60. Rounding
  // the limit down first keeps the final rounding up from passing it.
  const double width =
      std::min(std::floor(maxWidth), tabularWidth(text_, metrics) + 2 * kBubblePaddingX);
  const double height = metrics.height() + 2 * kBubblePaddingY;
  // A negative maxWidth ends as width 0.
  return QSize(static_cast<int>(std::ceil(std::max(0.0, width))),
               static_cast<int>(std::ceil(height)));
}

void MgScrollLabelBubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before any drawing, so that shadow, box and text fade in together.
  painter.setOpacity(fadeIn_->value());
  const QfPalette& palette = QfPalette::of(this);
  const QfThemeData* theme = QfThemeScope::themeOf(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (theme && theme->tooltip) {
    QfBoxDecoration{theme->tooltip->fill, theme->tooltip->border, theme->tooltip->borderWidth,
                    QfCornerRadii::all(kBubbleRadius)}
        .paint(painter, box);
  } else {
    // The shadow is kept inside the bubble's own box: a soft edge of the text colour.
    const QfColor shadow = palette.text().withAlpha(0.16);
    // Drawn from the farthest offset to the nearest with alphas 0.04, 0.053 and 0.08; the copies
    // overlap, so the edge is strongest close to the box.
    for (int i = 3; i >= 1; --i) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(shadow.withAlpha(0.16 / (i + 1)).toQColor());
      painter.drawRoundedRect(box.translated(0, i), kBubbleRadius, kBubbleRadius);
    }
    QfBoxDecoration{palette.menuFill(), palette.controlBorder(), 1,
                    QfCornerRadii::all(kBubbleRadius)}
        .paint(painter, box);
  }
  const QfTextStyle style = bubbleText(this);
  // The insets match the padding that sizeFor() adds. At a capped width the text has less room
  // than it needs, which is why its style asks for an ellipsis.
  drawTabularLine(
      painter,
      QRectF(rect()).adjusted(kBubblePaddingX, kBubblePaddingY, -kBubblePaddingX, -kBubblePaddingY),
      text_, style);
}

}  // namespace vellora::kit
