#pragma once

#include "app/kit/mg/platform_shortcut.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellora::kit {

class MgIconButton;
class MgZoomStepper;

// The toolbar's zoom control: a minus icon button, the zoom stepper and a plus icon button, as
// narrow as its content. The index is clamped to the count first; minus is enabled only above
// the first step and plus only below the last, each moving one step. Each button carries its
// tooltip with its shortcut. UI thread only.
class MgZoomControl : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    int count = 5;
    int index = 0;
    std::function<void(int)> onChanged{};
    QString stepperLabel{};
    QString minusTooltip{};
    std::optional<PlatformShortcut> minusShortcut{};
    QString plusTooltip{};
    std::optional<PlatformShortcut> plusShortcut{};
  };

  explicit MgZoomControl(Config config, QWidget* parent = nullptr);

  void setConfig(Config config);
  const Config& config() const { return config_; }

  MgIconButton* minusButton() const { return minus_; }
  MgIconButton* plusButton() const { return plus_; }
  MgZoomStepper* stepper() const { return stepper_; }

 private:
  void apply();

  Config config_;
  MgIconButton* minus_;
  MgZoomStepper* stepper_;
  MgIconButton* plus_;
};

}  // namespace vellora::kit
