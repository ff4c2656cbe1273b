/*
 * Shows a line of text in which the Brazilian flag emoji is replaced by an SVG picture. Measuring
 * and painting both start from splitFlagText and the same size 12 font, so the width used for
 * centring matches what is drawn. Nothing is cached between paints: the pieces are split again
 * from the stored text on each use, while the picture's renderer is shared by all widgets.
 */
#include "app/kit/qf/flag_text.h"

#include "app/kit/qf/font_family.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace vellora::kit {

namespace {

// The emoji is two regional indicator symbols, B then R, and split matches the pair as one
// separator, so another flag's emoji stays in the text.
const QString kFlag = QStringLiteral("\U0001F1E7\U0001F1F7");
constexpr double kFontSize = 12;
constexpr double kFlagWidth = 2 * kFontSize;
constexpr double kFlagHeight = 0.7 * kFlagWidth;

// Loaded once; an absent or broken file leaves the picture's space empty.
QSvgRenderer& flagPicture() {
  static const std::unique_ptr<QSvgRenderer> renderer = [] {
    auto r =
        std::make_unique<QSvgRenderer>(kitAssetDir() + QStringLiteral("/images/brazil_flag.svg"));
    r->setAspectRatioMode(Qt::KeepAspectRatio);
    return r;
  }();
  return *renderer;
}

}  // namespace

QList<QfFlagTextPiece> splitFlagText(const QString& text) {
  // "Oi🇧🇷" splits into "Oi" and an empty run, giving a text piece and a flag. Two adjacent flags
  // have an empty run between them and give two flag pieces. An empty text gives no pieces.
  const QStringList runs = text.split(kFlag);
  QList<QfFlagTextPiece> pieces;
  for (qsizetype i = 0; i < runs.size(); ++i) {
    if (i > 0) pieces.append(QfFlagTextPiece{true, QString()});
    if (!runs[i].isEmpty()) pieces.append(QfFlagTextPiece{false, runs[i]});
  }
  return pieces;
}

QfFlagText::QfFlagText(QString text, QWidget* parent) : QWidget(parent) {
  setText(std::move(text));
}

void QfFlagText::setText(QString text) {
  text_ = std::move(text);
  setAccessibleName(text_);
  // The size hint depends on the text, so the layout has to ask again.
  updateGeometry();
  update();
}

double QfFlagText::contentWidth() const {
  const QFontMetricsF metrics(QfTypography::baseStyleOf(this).withSize(kFontSize).toFont());
  double width = 0;
  for (const QfFlagTextPiece& piece : splitFlagText(text_)) {
    width += piece.flag ? kFlagWidth : metrics.horizontalAdvance(piece.text);
  }
  return width;
}

QSize QfFlagText::sizeHint() const {
  const QFontMetricsF metrics(QfTypography::baseStyleOf(this).withSize(kFontSize).toFont());
  // Rounded up: a width cut to whole pixels could leave the last run short of room.
  return QSize(static_cast<int>(std::ceil(contentWidth())),
               static_cast<int>(std::ceil(std::max(metrics.height(), kFlagHeight))));
}

void QfFlagText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfTextStyle style = QfTypography::baseStyleOf(this)
                                .withSize(kFontSize)
                                .withColor(QfPalette::textColorOf(this))
                                .withEllipsis();
  const QFontMetricsF metrics(style.toFont());
  const double centreY = height() / 2.0;
  // Content wider than the widget starts at the left edge, so the overflow is on the right only.
  double x = std::max(0.0, (width() - contentWidth()) / 2);
  for (const QfFlagTextPiece& piece : splitFlagText(text_)) {
    if (x >= width()) break;
    if (piece.flag) {
      const QRectF box(x, centreY - kFlagHeight / 2, kFlagWidth, kFlagHeight);
      if (flagPicture().isValid()) flagPicture().render(&painter, box);
      x += kFlagWidth;
    } else {
      const double advance = metrics.horizontalAdvance(piece.text);
      // A run gets at most the width left over. With 30 pixels left and an advance of 50, the box
      // is 30 wide and x then passes the edge, which ends the loop.
      drawStyledText(painter, QRectF(x, 0, std::min(advance, width() - x), height()), piece.text,
                     style);
      x += advance;
    }
  }
}

}  // namespace vellora::kit
