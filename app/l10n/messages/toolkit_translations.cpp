/*
 * Loads Qt's own translations and ties their installation to the lifetime of a ToolkitTranslations
 * object. Two delegates share that one type and answer isSupported() in opposite ways, so their
 * relative order in a scope's list does not decide which one loads. The answer comes from the
 * translation files on disk, looked up again at each call.
 */
#include "app/l10n/messages/toolkit_translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

namespace vellora::l10n {

namespace {

// The installed translation file of Qt's own texts for `locale`, or an empty text. The country
// is tried first: Qt ships Brazilian Portuguese as "pt_BR" and no European Portuguese.
QString toolkitTranslationFile(const LocaleId& locale) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  QStringList names;
  // For pt_BR the names tried are "pt_BR" and then "pt"; the first whose file exists wins.
  if (!locale.country.isEmpty()) {
    names << locale.language + u'_' + locale.country;
  }
  names << locale.language;
  for (const QString& name : names) {
    const QString path = folder + QStringLiteral("/qtbase_") + name + QStringLiteral(".qm");
    if (!name.isEmpty() && QFileInfo::exists(path)) return path;
  }
  return {};
}

bool hasToolkitTranslation(const LocaleId& locale) {
  // Qt's texts are English to begin with; an English file adds nothing.
  return locale.language != u"en" && !toolkitTranslationFile(locale).isEmpty();
}

class EnglishDelegate final : public LocalizationsDelegate {
 public:
  std::type_index type() const override { return typeid(ToolkitTranslations); }
  // Keep this the exact negation of TranslatedDelegate's answer, or a locale could end up with no
  // toolkit object at all.
  bool isSupported(const LocaleId& locale) const override { return !hasToolkitTranslation(locale); }
  std::shared_ptr<const void> load(const LocaleId&) const override {
    return std::make_shared<const ToolkitTranslations>(nullptr);
  }
};

class TranslatedDelegate final : public LocalizationsDelegate {
 public:
  std::type_index type() const override { return typeid(ToolkitTranslations); }
  bool isSupported(const LocaleId& locale) const override { return hasToolkitTranslation(locale); }
  std::shared_ptr<const void> load(const LocaleId& locale) const override {
    auto translator = std::make_unique<QTranslator>();
    // A file can exist and still fail to load; the null translator then leaves Qt's English texts
    // in force.
    if (!translator->load(toolkitTranslationFile(locale))) translator.reset();
    return std::make_shared<const ToolkitTranslations>(std::move(translator));
  }
};

}  // namespace

ToolkitTranslations::ToolkitTranslations(std::unique_ptr<QTranslator> translator)
    : translator_(std::move(translator)) {
  // Qt does not take ownership of an installed translator, so translator_ has to stay alive until
  // the destructor removes it.
  if (translator_ && QCoreApplication::instance()) {
    QCoreApplication::installTranslator(translator_.get());
  }
}

ToolkitTranslations::~ToolkitTranslations() {
  // This object may outlive the application object, and then there is nothing left to remove the
  // translator from.
  if (translator_ && QCoreApplication::instance()) {
    QCoreApplication::removeTranslator(translator_.get());
  }
}

// The delegate has no state, so one shared instance serves every scope.
std::shared_ptr<const LocalizationsDelegate> toolkitEnglishTextsDelegate() {
  static const auto instance = std::make_shared<const EnglishDelegate>();
  return instance;
}

std::shared_ptr<const LocalizationsDelegate> toolkitTranslatedTextsDelegate() {
  static const auto instance = std::make_shared<const TranslatedDelegate>();
  return instance;
}

}  // namespace vellora::l10n
