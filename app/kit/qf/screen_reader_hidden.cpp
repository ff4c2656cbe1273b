#include "app/kit/qf/screen_reader_hidden.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace vellora::kit {

namespace {

constexpr const char* kHiddenProperty = "vellora_screen_reader_hidden";

// Asks the property at every call, so that a page that starts sliding out leaves the tree
// although its interface was made while it was the live one.
class HideableAccessible final : public QAccessibleWidget {
 public:
  explicit HideableAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

  int childCount() const override { return hidden() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return hidden() ? nullptr : QAccessibleWidget::child(index);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (hidden()) state.invisible = true;
    return state;
  }

 private:
  bool hidden() const { return isHiddenFromScreenReaders(widget()); }
};

QAccessibleInterface* hideableFactory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || !widget->property(kHiddenProperty).isValid()) return nullptr;
  // Only for the widget's own class, so a class with its own interface keeps it.
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;
  return new HideableAccessible(widget);
}

}  // namespace

void setHiddenFromScreenReaders(QWidget* widget, bool hidden) {
  static const bool installed = [] {
    QAccessible::installFactory(hideableFactory);
    return true;
  }();
  Q_UNUSED(installed);
  widget->setProperty(kHiddenProperty, hidden);
}

bool isHiddenFromScreenReaders(const QWidget* widget) {
  return widget && widget->property(kHiddenProperty).toBool();
}

}  // namespace vellora::kit
