#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/theme/kit_enums.h"

#include <functional>
#include <optional>

namespace vellora::kit {

class QfTransition;

// What a text button shows in a set of states: its fill, the overlay laid over it, and the
// colour of its label and icon.
struct MgButtonLook {
  QfColor fill;
  std::optional<QfColor> overlay;
  QfColor label;

  // The overlay composited over the fill.
  QfColor shownFill() const;

  auto fields() const { return std::tie(fill, overlay, label); }
  VELLORA_VALUE(MgButtonLook)
};

// The desktop kit's text button: a label, an optional leading icon and a press handler (absent:
// disabled), in one of three kinds. A button that is the default action is drawn as primary
// whatever its kind. At least 64 x 32, corner radius 6, 12 pixels of padding left and right;
// its fill follows hover and press over 120 ms (instant when motion is reduced) and a focus ring
// shows in keyboard mode. UI thread only.
class MgButton : public MgInteractive {
  Q_OBJECT

 public:
  MgButton(QString label, std::function<void()> onPress,
           MgButtonKind kind = MgButtonKind::secondary, QWidget* parent = nullptr);

  static MgButtonLook lookFor(const QfPalette& palette, MgButtonKind kind, bool defaultAction,
                              MgStates states);

  const QString& label() const { return label_; }
  void setLabel(QString label);
  MgButtonKind kind() const { return kind_; }
  void setKind(MgButtonKind kind);
  bool isDefaultAction() const { return defaultAction_; }
  void setDefaultAction(bool defaultAction);
  void setLeadingIcon(std::optional<QfIcons> icon);
  std::optional<QfIcons> leadingIcon() const { return leadingIcon_; }

  // The look for the current states, and the fill painted at this moment (moving toward the
  // look's shown fill while the transition runs).
  MgButtonLook look() const;
  QfColor paintedFill() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What decides the look: kind, default action and states.
  struct LookKey {
    MgButtonKind kind;
    bool defaultAction;
    MgStates states;
    friend bool operator==(const LookKey&, const LookKey&) = default;
  };
  LookKey currentKey() const;
  QfColor fillOf(const LookKey& key) const;
  void followLook();

  QString label_;
  MgButtonKind kind_;
  bool defaultAction_ = false;
  std::optional<QfIcons> leadingIcon_;
  QfTransition* fillTransition_;
  std::optional<LookKey> toKey_;  // set once the button is built
  LookKey fromKey_{};
  std::optional<QfColor> fromOverride_;  // where an interrupted transition stood
};

}  // namespace vellora::kit
