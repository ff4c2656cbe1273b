/*
 * Presents a widget that implements MgSliderSemantics to assistive technology as one slider
 * without children. Qt calls the registered factory with a class name and an object, and gets an
 * MgAccessibleSlider or null. The interface stores no values: each query asks the semantics, so
 * the answers follow the control's current state.
 */
#include "app/kit/mg/slider_accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace vellora::kit {

namespace {

class MgAccessibleSlider final : public QAccessibleWidget {
 public:
  MgAccessibleSlider(QWidget* widget, MgSliderSemantics* semantics)
      : QAccessibleWidget(widget, QAccessible::Slider), semantics_(semantics) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.disabled = !semantics_->sliderEnabled();
    state.focusable = semantics_->sliderEnabled();
    return state;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return semantics_->sliderValue();
    return QAccessibleWidget::text(t);
  }

  // The track, thumb and cells are drawn, not children.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }

  QStringList actionNames() const override {
    QStringList names;
    if (semantics_->sliderIncreasedValue()) names << increaseAction();
    if (semantics_->sliderDecreasedValue()) names << decreaseAction();
    return names;
  }
  void doAction(const QString& name) override {
    // The step is checked again here because a tool may act on a list of actions it fetched before
    // the value reached its limit.
    if (name == increaseAction() && semantics_->sliderIncreasedValue()) {
      semantics_->sliderIncrease();
    } else if (name == decreaseAction() && semantics_->sliderDecreasedValue()) {
      semantics_->sliderDecrease();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Not owned: this is the widget itself, seen through its other base class.
  MgSliderSemantics* semantics_;
};

QAccessibleInterface* sliderFactory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  auto* semantics = dynamic_cast<MgSliderSemantics*>(object);
  // Qt may ask again with the names of base classes; only the object's own class name is accepted.
  if (!widget || !semantics || className != QLatin1String(object->metaObject()->className())) {
    return nullptr;
  }
  return new MgAccessibleSlider(widget, semantics);
}

}  // namespace

void installSliderAccessibility() {
  // The initialiser of a local static runs once, so later calls do not register the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(sliderFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace vellora::kit
