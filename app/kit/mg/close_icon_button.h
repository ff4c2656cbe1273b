#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"

#include <functional>

namespace vellora::kit {

// The 28-pixel close button of dialogs and toasts: the close icon at 16 in the icon colour, a
// row-state fill (hover 0.06, press 0.10 of the text colour) with radius 6, the focus ring in
// keyboard mode, and its label as kit tooltip and accessible name. UI thread only.
class MgCloseIconButton : public MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kSide = 28;

  MgCloseIconButton(QString label, std::function<void()> onPress, QWidget* parent = nullptr);

  // The fill in the current states (transparent when neither pressed nor hovered).
  QfColor fill() const;
  QSize sizeHint() const override { return QSize(kSide, kSide); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellora::kit
