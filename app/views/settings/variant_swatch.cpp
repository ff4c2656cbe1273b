/*
 * Draws a theme variant as a small picture in that variant's own colours, with its name
 * underneath. The constructor passes the selection, label and button role to the interactive base.
 * The base's state flags then drive painting: each change asks for a repaint, and paintEvent reads
 * the flags afresh. Two palettes are in play, the shown one for the miniature and the app's for
 * the name and the active border.
 */
#include "app/views/settings/variant_swatch.h"

#include "app/kit/qf/icons.h"
#include "app/kit/qf/typography.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vellora::views {

using namespace vellora::kit;

namespace {

constexpr int kNameGap = 4;

void fillRounded(QPainter& painter, const QRectF& box, double radius, const QfColor& color) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, color.toQColor());
}

// Measured in title14, the selected name's style, whatever the state, so selecting a swatch does
// not change its size hint.
int nameHeight(const QWidget* place) {
  return QFontMetrics(QfTypography::title14(place).toFont()).height();
}

}  // namespace

VariantSwatch::VariantSwatch(QString name, QfPalette shown, bool selected, QWidget* parent)
    : MgInteractive(parent), name_(std::move(name)), shown_(std::move(shown)) {
  setSelected(selected);
  setSemanticsLabel(name_);
  setLabelReplacesContent(true);
  setButton(true);
  connect(this, &MgInteractive::statesChanged, this, [this] { update(); });
}

QSize VariantSwatch::sizeHint() const {
  return QSize(kWidth, kPreviewHeight + kNameGap + nameHeight(this));
}

void VariantSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const MgStates states = this->states();
  const bool selected = states.testFlag(MgState::selected);
  const bool focused = states.testFlag(MgState::focused);
  const QfPalette& app = QfPalette::of(this);

  const double border = selected || focused ? 2 : 1;
  // The pen is centred on the path, so insetting by half its width keeps the whole stroke inside
  // the preview: a 2 px border gives (1, 1, 102, 66), whose stroke ends exactly at 104 and 68.
  const QRectF preview(border / 2, border / 2, kWidth - border, kPreviewHeight - border);
  QPainterPath outline;
  outline.addRoundedRect(preview, 8, 8);
  painter.fillPath(outline, shown_.background().toQColor());
  const QfColor edge = selected || focused                 ? app.accent()
                       : states.testFlag(MgState::hovered) ? shown_.secondaryText()
                                                           : shown_.swatchBorder();
  painter.setPen(QPen(edge.toQColor(), border));
  painter.drawPath(outline);
  painter.setPen(Qt::NoPen);

  // The miniature: a title bar, a panel strip with four squares, a caption bar at the bottom.
  const QRectF inner = QRectF(0, 0, kWidth, kPreviewHeight).adjusted(8, 8, -8, -8);
  fillRounded(painter, QRectF(inner.left(), inner.top(), 48, 7), 4, shown_.text());
  // Four 12 px squares at a 14 px pitch, less the last 2 px gap, plus 3 px padding on both sides:
  // 56 - 2 + 6 = 60 wide, and 12 + 6 = 18 high.
  const QRectF strip(inner.left(), inner.top() + 11, 4 * 14 + 6 - 2, 18);
  fillRounded(painter, strip, 4, shown_.panel());
  for (int i = 0; i < 4; ++i) {
    const QRectF square(strip.left() + 3 + i * 14, strip.top() + 3, 12, 12);
    fillRounded(painter, square, 4, i == 1 ? shown_.accent() : shown_.secondaryText());
  }
  fillRounded(painter, QRectF(inner.left(), inner.bottom() - 5, 64, 5), 4, shown_.secondaryText());
  if (selected) {
    paintQfIcon(painter, QRectF(inner.right() - 16, inner.top(), 16, 16), QfIcons::success, 16,
                shown_.accent(), this);
  }

  const QfTextStyle style = selected ? QfTypography::title14(this) : QfTypography::body14(this);
  painter.setFont(style.toFont());
  painter.setPen(app.text().toQColor());
  const QRect nameBox(0, kPreviewHeight + kNameGap, kWidth, height() - kPreviewHeight - kNameGap);
  const QString shown = QFontMetrics(style.toFont()).elidedText(name_, Qt::ElideRight, kWidth);
  painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop, shown);
}

}  // namespace vellora::views
