#pragma once

#include "app/core/stream.h"
#include "app/l10n/messages/localizations_delegate.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace vellora::l10n {

// The texts in force for one subtree of widgets. The app root creates one as a child of its root
// widget with the delegate list and the supported locales; every widget below reaches the loaded
// message objects through the families' accessors (`AppLocalizations::of(this)` …).
//
// For each kind of text the scope loads the first delegate in the list that supports the locale,
// at once (delegates never wait), and keeps the objects until the locale changes; a change of
// locale swaps all objects in one step and then emits localeChanged(), so no screen ever sees a
// mixture of languages, and only then announces the new locale on localeChanges(). UI thread
// only.
class LocalizationScope : public QObject {
 public:
  using Delegates = std::vector<std::shared_ptr<const LocalizationsDelegate>>;

  // `root` owns the scope. `locale` is resolved against `supportedLocales` (exact match, else the
  // first supported locale of the same language, else the first supported locale).
  LocalizationScope(QObject* root, Delegates delegates, QList<LocaleId> supportedLocales,
                    const LocaleId& locale);
  ~LocalizationScope() override;

  const LocaleId& locale() const { return locale_; }
  // The resolved locale after each change; widgets rebuild their texts when they hear it.
  core::Stream<LocaleId> localeChanges() const { return changes_.stream(); }
  const QList<LocaleId>& supportedLocales() const { return supportedLocales_; }

  // Loads the texts of another locale; does nothing when it resolves to the current one.
  void setLocale(const LocaleId& locale);

  // The object loaded for a kind of text, or null when no delegate of that kind supports the
  // locale.
  std::shared_ptr<const void> loaded(std::type_index type) const;

  // The scope nearest to `position`: on the object itself or on the closest of its ancestors.
  static LocalizationScope* nearest(const QObject* position);

  // The object of type T that the nearest scope loaded, or null when there is no scope or the
  // nearest one has no delegate of that kind.
  template <class T>
  static std::shared_ptr<const T> lookup(const QObject* position) {
    const LocalizationScope* scope = nearest(position);
    if (!scope) return nullptr;
    return std::static_pointer_cast<const T>(scope->loaded(typeid(T)));
  }

 private:
  LocaleId resolve(const LocaleId& wanted) const;
  void load();

  Delegates delegates_;
  QList<LocaleId> supportedLocales_;
  LocaleId locale_;
  std::map<std::type_index, std::shared_ptr<const void>> loaded_;
  core::Publisher<LocaleId> changes_;
};

}  // namespace vellora::l10n
