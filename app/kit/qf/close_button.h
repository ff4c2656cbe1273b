#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"

#include <functional>

namespace vellora::kit {

// Close button: a 20 x 20 circle, filled with the text colour at alpha 0.1 while pressed and
// 0.06 while hovered, with the close icon (16, palette icon colour) in its centre and a focus
// ring of radius 10 in keyboard mode. Announced by its label, which the tooltip also shows.
// UI thread only.
class QfCloseButton : public MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kSide = 20;

  QfCloseButton(QString label, std::function<void()> onPress, QWidget* parent = nullptr);

  // The fill in the current states (transparent when neither pressed nor hovered).
  QfColor fill() const;

  QSize sizeHint() const override { return QSize(kSide, kSide); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellora::kit
