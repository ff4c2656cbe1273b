#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"
#include "app/kit/qf/palette.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace vellora::kit {

class MgStateFill;

// A row to pick from: a 16-pixel leading slot, 8 px of space, then the title (14 px, one line)
// over an optional subtitle (12 px, secondary text colour, one line). At least 32 px high, 44
// with a subtitle; 8 px of padding left and right, 2 px top and bottom. Fill: selected, then
// pressed, then hovered, radius 6, moving over 120 ms; focus ring radius 6. The leading control
// is centred in its slot, or on the title's line when there is a subtitle. Disabled (no tap
// handler): no hover or press fill, the title in the secondary text colour. UI thread only.
class MgPickerRow : public MgInteractive {
  Q_OBJECT

 public:
  // Takes `leading` (may be null).
  MgPickerRow(QWidget* leading, QString title, std::optional<QString> subtitle,
              std::function<void()> onTap, QWidget* parent = nullptr);

  QWidget* leading() const { return leading_; }
  // Where the leading control is centred, in the row's coordinates.
  QPointF leadingCentre() const;

  // The fill and the title's colour for a set of states: a disabled row (no tap handler) shows
  // no hover or press fill and its title in the secondary text colour.
  static std::optional<QfColor> fillFor(const QfPalette& palette, MgStates states);
  static QfColor titleColorFor(const QfPalette& palette, MgStates states);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QfColor targetFill() const;
  double titleLine() const;
  double subtitleLine() const;
  QRectF contentRect() const;

  QPointer<QWidget> leading_;
  QString title_;
  std::optional<QString> subtitle_;
  MgStateFill* fill_;
};

}  // namespace vellora::kit
