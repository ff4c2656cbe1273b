#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vellora::kit {

class QfTransition;

// The state fill of a desktop-kit control (hover, pressed, selected), moving over 120 ms to a
// new fill when the control's state changes, at once under reduced motion or while the control
// is not shown. Colours are read fresh at every paint, so a theme change is followed at once.
// Owned by its control (a child QObject); UI thread only.
class MgStateFill : public QObject {
  Q_OBJECT

 public:
  explicit MgStateFill(QWidget* owner);

  // The state changed and its fill is now `target`: moves there from what is painted now.
  void moveTo(QfColor target);
  // The fill to paint when the state's fill is `target`.
  QfColor painted(QfColor target) const;
  bool isMoving() const;

 private:
  QPointer<QWidget> owner_;
  QfTransition* transition_;
  QfColor from_;
  std::optional<QfColor> last_;
};

// The desktop kit's state fills over a palette: hover the text colour at alpha 0.06, pressed
// at 0.10, selected the accent at 0.12.
struct MgFills {
  static QfColor hover(const QWidget* context);
  static QfColor pressed(const QWidget* context);
  static QfColor selected(const QWidget* context);
  // The states whose fills a control shows: a disabled control shows no hover and no press.
  static MgStates shown(MgStates states);
};

}  // namespace vellora::kit
