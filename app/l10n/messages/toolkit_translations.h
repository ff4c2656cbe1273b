#pragma once

#include "app/l10n/messages/localizations_delegate.h"

#include <QTranslator>

#include <memory>

namespace vellora::l10n {

// Qt's own texts for its standard controls and dialogs, as one kind of text of a localization
// scope. While an object holding a translation exists, its translator is installed in the
// application; dropping the object (the scope moving to another locale) removes it again.
class ToolkitTranslations {
 public:
  explicit ToolkitTranslations(std::unique_ptr<QTranslator> translator);
  ~ToolkitTranslations();
  ToolkitTranslations(const ToolkitTranslations&) = delete;
  ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;

  // False for the English texts (nothing installed).
  bool isTranslated() const { return translator_ != nullptr; }

 private:
  std::unique_ptr<QTranslator> translator_;
};

// Qt's English texts, for the locales Qt has no translation for (so its controls show English
// there rather than nothing).
std::shared_ptr<const LocalizationsDelegate> toolkitEnglishTextsDelegate();
// Qt's translated texts, for the locales whose translation is installed on this system.
std::shared_ptr<const LocalizationsDelegate> toolkitTranslatedTextsDelegate();

}  // namespace vellora::l10n
