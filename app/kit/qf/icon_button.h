#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/icons.h"
#include "app/kit/theme/kit_enums.h"

#include <functional>
#include <optional>

namespace vellora::kit {

// The kit's icon button: a square of the size's side (24 for xxs) with corner radius 12, the
// picture recoloured in the icon-button foreground at the picture's own size, centred; filled
// (the default) with the icon-button fill. Overlays: pressed and focused, the foreground at
// alpha 0.1; hovered, the icon-button hover colour. Without a press handler it is disabled and
// its picture fades to alpha 0.38. Announced as a button named by its label. UI thread only.
class QfIconButton : public MgInteractive {
  Q_OBJECT

 public:
  QfIconButton(QfIconPicture picture, QString label, std::function<void()> onPress,
               bool filled = true, QfButtonSizeType size = QfButtonSizeType::xxs,
               QWidget* parent = nullptr);

  void setPicture(QfIconPicture picture);
  // The picture as painted: recoloured, with the kit settings' 16-pixel preference and
  // rendering.
  QfIconPicture paintedPicture() const;
  // The overlay over the fill in the current states, if any.
  std::optional<QfColor> overlay() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QfIconPicture picture_;
  bool filled_;
  int side_;
};

}  // namespace vellora::kit
