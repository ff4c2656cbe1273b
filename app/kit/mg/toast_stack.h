#pragma once

#include "app/kit/mg/overlay_layer.h"

#include <QPointer>

#include <map>

class QVBoxLayout;

namespace vellora::kit {

class MgToastCard;
class MgToastController;

// The controller's free layer: one card per toast, oldest on top, 8 apart, right-aligned, 16
// pixels from the right and bottom edges of the window. Cards are kept by toast id, so a card
// keeps its timer while older ones leave. The pointer passes through everywhere but the cards'
// shadow margin and the cards.
class MgToastStack : public OverlayLayer {
  Q_OBJECT

 public:
  static constexpr int kEdge = 16;
  static constexpr int kGap = 8;
  static constexpr int kShadowMargin = 16;

  MgToastStack(MgToastController& controller, QWidget* opener);

  // The card showing toast `id`, or null.
  MgToastCard* card(int id) const;
  // Brings the cards in line with the controller's list (also on every change of it). First
  // called once the layer is in its host, so the cards are built with the opener's theme.
  void rebuild();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MgToastController& controller_;
  QVBoxLayout* column_;
  std::map<int, QPointer<MgToastCard>> cards_;
};

}  // namespace vellora::kit
