#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace vellora::kit {

class MgStateFill;

// The desktop kit's icon button: a 28-pixel square with a 16-pixel icon centred. Fill, first
// match wins: pressed, selected (the selection fill), hovered, else none, radius 6, moving over
// 120 ms, no hover or press fill while disabled; focus ring radius 6 in keyboard mode. The icon is
// drawn in the secondary text colour while disabled (no press handler), in the text colour while
// selected, else in the icon colour. The tooltip label is its accessible name and, with the
// shortcut's label, its kit tooltip. UI thread only.
class MgIconButton : public MgInteractive {
  Q_OBJECT

 public:
  MgIconButton(QfIcons icon, QString tooltip, std::function<void()> onPressed,
               QWidget* parent = nullptr);
  ~MgIconButton() override;

  // The fill and icon colour for a set of states.
  static std::optional<QfColor> fillFor(const QfPalette& palette, MgStates states);
  static QfColor iconColorFor(const QfPalette& palette, MgStates states);

  void setIcon(QfIcons icon);
  QfIcons icon() const { return icon_; }
  void setTooltip(QString tooltip);
  const QString& tooltip() const { return tooltip_; }
  void setShortcut(std::optional<PlatformShortcut> shortcut);
  void setButtonSize(int size, int iconSize = 16);
  // The kit tooltip attached to the button.
  MgTooltip* kitTooltip() const { return tooltipObject_; }

  // The fill painted at this moment, if any.
  std::optional<QfColor> paintedFill() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QfIcons icon_;
  QString tooltip_;
  int size_ = 28;
  int iconSize_ = 16;
  MgStateFill* fill_;
  QPointer<MgTooltip> tooltipObject_;
};

}  // namespace vellora::kit
