/*
 * Joins a minus button, a stepper and a plus button into one control driven by a single
 * configuration. apply() pushes that configuration into all three children, from the constructor
 * and from each setConfig(). A press only reports the wanted index through onChanged; what is
 * shown changes when the owner passes a new configuration.
 */
#include "app/kit/mg/zoom_control.h"

#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/zoom_stepper.h"

#include <QHBoxLayout>

#include <algorithm>

namespace vellora::kit {

MgZoomControl::MgZoomControl(Config config, QWidget* parent)
    : QWidget(parent),
      config_(std::move(config)),
      minus_(new MgIconButton(QfIcons::minus, QString(), nullptr, this)),
      stepper_(new MgZoomStepper({}, this)),
      plus_(new MgIconButton(QfIcons::plus, QString(), nullptr, this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(minus_, 0, Qt::AlignVCenter);
  row->addWidget(stepper_, 0, Qt::AlignVCenter);
  row->addWidget(plus_, 0, Qt::AlignVCenter);
  minus_->setButtonSize(28, 16);
  plus_->setButtonSize(28, 16);
  apply();
}

void MgZoomControl::setConfig(Config config) {
  config_ = std::move(config);
  apply();
}

void MgZoomControl::apply() {
  const int count = std::max(0, config_.count);
  // An index of 9 with 5 steps becomes 4. With no steps the index is 0 and neither button gets an
  // action. config_ itself keeps the values as given.
  const int index = count > 0 ? std::clamp(config_.index, 0, count - 1) : 0;
  const auto onChanged = config_.onChanged;
  minus_->setTooltip(config_.minusTooltip);
  minus_->setShortcut(config_.minusShortcut);
  plus_->setTooltip(config_.plusTooltip);
  plus_->setShortcut(config_.plusShortcut);
  // The closures hold copies of the callback and the index, so they do not depend on config_,
  // which a handler may replace through setConfig(). An empty function leaves the button without
  // an action at the end of the range.
  minus_->setOnPress(onChanged && index > 0
                         ? std::function<void()>([onChanged, index] { onChanged(index - 1); })
                         : std::function<void()>());
  plus_->setOnPress(onChanged && index < count - 1
                        ? std::function<void()>([onChanged, index] { onChanged(index + 1); })
                        : std::function<void()>());
  stepper_->setConfig({.count = count,
                       .index = index,
                       .onChanged = config_.onChanged,
                       .label = config_.stepperLabel});
}

}  // namespace vellora::kit
