/*
 * Attaches a theme to a widget as a child object and finds it again by walking up the parents.
 * install and setTheme store the theme and push it into the host through apply, and only setTheme
 * emits changed().
 */
#include "app/kit/qf/theme_scope.h"

#include <QWidget>

namespace vellora::kit {

QfThemeScope::QfThemeScope(QWidget* host, QfThemeData theme, Fill fill)
    : QObject(host), host_(host), theme_(std::move(theme)), fill_(fill) {}

QfThemeScope* QfThemeScope::install(QWidget* host, QfThemeData theme, Fill fill) {
  if (auto* existing = host->findChild<QfThemeScope*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Done before setTheme, which returns early for an equal theme and would leave a new fill
    // unapplied.
    if (existing->fill_ != fill) {
      existing->fill_ = fill;
      existing->apply();
    }
    existing->setTheme(std::move(theme));
    return existing;
  }
  auto* scope = new QfThemeScope(host, std::move(theme), fill);
  scope->apply();
  return scope;
}

QfThemeScope* QfThemeScope::scopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    // Looks at direct children only, so a scope belonging to a nested widget is not mistaken for
    // this widget's.
    if (auto* scope = w->findChild<QfThemeScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
  }
  return nullptr;
}

// The pointer leads into the scope itself, so it also ends with the scope.
const QfThemeData* QfThemeScope::themeOf(const QWidget* widget) {
  const QfThemeScope* scope = scopeOf(widget);
  return scope ? &scope->theme_ : nullptr;
}

void QfThemeScope::setTheme(QfThemeData theme) {
  if (theme == theme_) return;
  theme_ = std::move(theme);
  apply();
  emit changed();
}

void QfThemeScope::apply() {
  if (!host_) return;
  // Setting the palette and font sends change events down the subtree, which repaints the
  // custom-painted controls too: they read the theme at paint time.
  host_->setAutoFillBackground(fill_ == Fill::background);
  host_->setPalette(toQPalette(theme_));
  host_->setFont(toQFont(theme_));
  host_->update();
  // Explicit updates are needed because some theme changes, such as a new hoverColor, alter
  // neither the QPalette nor the font. findChildren is recursive here, so deeper descendants are
  // reached too.
  for (QWidget* child : host_->findChildren<QWidget*>()) child->update();
}

}  // namespace vellora::kit
