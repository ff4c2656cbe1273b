#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/menu_entries.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::kit {

class MgStateFill;

// The account chip of the sidebar's footer: the avatar (28 x 28, corners clipped at radius 8;
// without one, the fallback icon at 16 px in the icon colour on the selection fill), 8 px of
// space, then the name (13 px, weight 500) over the optional subtitle (12 px, secondary text
// colour), each one line with an ellipsis. Padding 8 px left and right, 6 px top and bottom;
// hover fill, radius 6, focus ring; disabled (no on open menu): no fill, name and fallback icon in
// the secondary text colour. Activation hands onOpenMenu the chip's bottom-left corner
// in global coordinates; a context click opens the secondary menu at the click. Announced as
// the name, or "name, subtitle". UI thread only.
class MgAccountChip : public MgInteractive {
  Q_OBJECT

 public:
  MgAccountChip(QString name, std::optional<QString> subtitle,
                std::function<void(QPoint globalPosition)> onOpenMenu, QWidget* parent = nullptr);

  void setAvatar(std::optional<QImage> avatar);
  void setFallbackIcon(QfIcons icon);
  // The entries a secondary click (or Shift+F10, the Menu key) opens in the kit context menu at
  // the click; none: no menu.
  void setMenuEntries(std::vector<AppMenuEntry> entries);

  // The fill and the colour of the name and the fallback icon for a set of states: a disabled
  // chip (no on open menu) shows no hover fill, its name and fallback icon in the secondary text
  // colour.
  static std::optional<QfColor> fillFor(const QfPalette& palette, MgStates states);
  static QfColor nameColorFor(const QfPalette& palette, MgStates states);
  static QfColor fallbackIconColorFor(const QfPalette& palette, MgStates states);

  // The chip's bottom-left corner in global coordinates, or (0, 0) while it is not laid out.
  QPoint menuAnchor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QfColor targetFill() const;

  QString name_;
  std::optional<QString> subtitle_;
  std::optional<QImage> avatar_;
  QfIcons fallbackIcon_ = QfIcons::person;
  MgStateFill* fill_;
  std::vector<AppMenuEntry> menuEntries_;
};

}  // namespace vellora::kit
