/*
 * Resolves settings by walking up the parent widgets to the first one that has a scope as a direct
 * child, and repaints the host's subtree when that scope's settings change.
 */
#include "app/kit/qf/settings.h"

#include <QWidget>

namespace vellora::kit {

const QfSettings& QfSettings::of(const QWidget* widget) {
  // Static, because callers get a reference that must outlive this call.
  static const QfSettings kDefaults;
  const QfSettingsScope* scope = QfSettingsScope::scopeOf(widget);
  return scope ? scope->settings() : kDefaults;
}

QfSettingsScope::QfSettingsScope(QWidget* host, QfSettings settings)
    : QObject(host), host_(host), settings_(std::move(settings)) {}

QfSettingsScope* QfSettingsScope::install(QWidget* host, QfSettings settings) {
  // A host keeps one scope: installing again updates it, so existing connections to changed() stay
  // valid.
  if (auto* existing = host->findChild<QfSettingsScope*>(QString(), Qt::FindDirectChildrenOnly)) {
    existing->setSettings(std::move(settings));
    return existing;
  }
  auto* scope = new QfSettingsScope(host, std::move(settings));
  host->update();
  return scope;
}

QfSettingsScope* QfSettingsScope::scopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    // A recursive search would also find scopes in sibling branches, which do not apply to this
    // widget.
    if (auto* scope = w->findChild<QfSettingsScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
  }
  return nullptr;
}

void QfSettingsScope::setSettings(QfSettings settings) {
  if (settings == settings_) return;
  settings_ = std::move(settings);
  if (host_) {
    host_->update();
    for (QWidget* child : host_->findChildren<QWidget*>()) child->update();
  }
  emit changed();
}

}  // namespace vellora::kit
