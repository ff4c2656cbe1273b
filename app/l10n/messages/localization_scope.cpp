/*
 * Holds one loaded text object per type for the current locale and finds the scope that serves a
 * given object. The constructor and setLocale() both resolve the wanted locale first and then call
 * load(), which reads locale_.
 */
#include "app/l10n/messages/localization_scope.h"

namespace vellora::l10n {

// resolve() reads supportedLocales_, so that member must stay declared before locale_.
LocalizationScope::LocalizationScope(QObject* root, Delegates delegates,
                                     QList<LocaleId> supportedLocales, const LocaleId& locale)
    : QObject(root),
      delegates_(std::move(delegates)),
      supportedLocales_(std::move(supportedLocales)),
      locale_(resolve(locale)) {
  load();
}

LocalizationScope::~LocalizationScope() = default;

void LocalizationScope::setLocale(const LocaleId& locale) {
  const LocaleId resolved = resolve(locale);
  if (resolved == locale_) return;
  locale_ = resolved;
  load();
  changes_.publish(locale_);
}

std::shared_ptr<const void> LocalizationScope::loaded(std::type_index type) const {
  const auto it = loaded_.find(type);
  return it == loaded_.end() ? nullptr : it->second;
}

LocalizationScope* LocalizationScope::nearest(const QObject* position) {
  // The scope is a child of the widget it serves (or the position itself).
  for (const QObject* node = position; node != nullptr; node = node->parent()) {
    if (auto* scope = dynamic_cast<LocalizationScope*>(const_cast<QObject*>(node))) return scope;
    // Starting with the position's own children means that a scope attached to a widget serves
    // that widget as well as those below it.
    for (QObject* child : node->children()) {
      if (auto* scope = dynamic_cast<LocalizationScope*>(child)) return scope;
    }
  }
  return nullptr;
}

LocaleId LocalizationScope::resolve(const LocaleId& wanted) const {
  if (supportedLocales_.isEmpty()) return wanted;
  for (const LocaleId& supported : supportedLocales_) {
    // The script is not compared, so pt_Latn_BR matches the entry pt_BR.
    if (supported.language == wanted.language && supported.country == wanted.country) {
      return supported;
    }
  }
  for (const LocaleId& supported : supportedLocales_) {
    if (supported.language == wanted.language) return supported;
  }
  return supportedLocales_.first();
}

void LocalizationScope::load() {
  // Build the whole new set before dropping the old one, so the swap is a single step.
  std::map<std::type_index, std::shared_ptr<const void>> fresh;
  for (const auto& delegate : delegates_) {
    // The support check must precede load(), which may throw for other locales.
    if (fresh.count(delegate->type()) != 0 || !delegate->isSupported(locale_)) continue;
    fresh.emplace(delegate->type(), delegate->load(locale_));
  }
  // The old objects now sit in fresh and are released on return, after their replacements exist;
  // one that a caller still holds lives on.
  loaded_.swap(fresh);
}

}  // namespace vellora::l10n
