#pragma once

#include <QString>

#include <optional>

namespace vellora::kit {

// What the kit's value controls (the media slider, the zoom stepper) tell assistive technology:
// one slider node with a value text, and the value one step up or down with its action only
// when that step is possible.
class MgSliderSemantics {
 public:
  virtual ~MgSliderSemantics() = default;
  virtual bool sliderEnabled() const = 0;
  virtual QString sliderValue() const = 0;
  virtual std::optional<QString> sliderIncreasedValue() const = 0;
  virtual std::optional<QString> sliderDecreasedValue() const = 0;
  virtual void sliderIncrease() = 0;
  virtual void sliderDecrease() = 0;
};

// Registers, once for the process, the accessibility factory that presents every widget
// implementing MgSliderSemantics as such a slider. UI thread only.
void installSliderAccessibility();

}  // namespace vellora::kit
