// The backup texts of the app family and the texts of the sync family in every interface
// language: nothing missing, the plural forms each language needs, and spot checks of what a
// count and its arguments turn into. The texts are read from the catalogs and a form is picked
// by the plural rules the catalogs are written for.

#include "tests/app/l10n/qstring_printer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

struct Area {
  const char* family;
  const char* name;
};

const Area kAreas[] = {{"app", "backup"}, {"tessaran_sync", "sync"}};

// Every language with catalogs of its own; pt_BR holds only what differs from pt.
const char* const kTranslations[] = {"de", "eo", "es", "fi", "fr", "it", "ja",
                                     "nl", "pl", "pt", "ru", "tr", "uk"};

QJsonObject readCatalog(const QString& family, const QString& language, const QString& area) {
  const QString path =
      qEnvironmentVariable("VELLORA_SOURCE_DIR") +
      QStringLiteral("/app/l10n/catalogs/%1/%2/%3.json").arg(family, language, area);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
  return doc.object();
}

QStringList messageKeys(const QJsonObject& catalog) {
  QStringList keys;
  for (const QString& key : catalog.keys()) {
    if (!key.startsWith(u'@')) keys << key;
  }
  return keys;
}

// The plural category a whole count falls in.
QString category(const QString& language, qint64 count) {
  const qint64 last = count % 10;
  const qint64 lastTwo = count % 100;
  const bool fewEnding = last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14);
  if (language == u"ja" || language == u"eo") return QStringLiteral("other");
  if (language == u"fr" || language == u"pt" || language == u"pt_BR") {
    return count == 0 || count == 1 ? QStringLiteral("one") : QStringLiteral("other");
  }
  if (language == u"pl") {
    if (count == 1) return QStringLiteral("one");
    return fewEnding ? QStringLiteral("few") : QStringLiteral("many");
  }
  if (language == u"ru" || language == u"uk") {
    if (last == 1 && lastTwo != 11) return QStringLiteral("one");
    return fewEnding ? QStringLiteral("few") : QStringLiteral("many");
  }
  return count == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

// Exact 0 and 1 come first, then the language's category; a form the message lacks falls back
// to other.
QString pickForm(const QJsonObject& forms, const QString& language, qint64 count) {
  if (count == 0 && forms.contains(u"zero")) return forms[u"zero"].toString();
  if (count == 1 && forms.contains(u"one")) return forms[u"one"].toString();
  const QString chosen = category(language, count);
  return forms.contains(chosen) ? forms[chosen].toString() : forms[u"other"].toString();
}

struct Spot {
  const char* language;
  const char* key;
  qint64 count;  // -1 for a message without plural forms
  QMap<QString, QString> arguments;
  const char* expected;
};

// What the message shows in `language`, a Brazilian text falling back to the Portuguese one.
QString render(const Spot& spot) {
  const QString language = QString::fromUtf8(spot.language);
  const QString key = QString::fromUtf8(spot.key);
  QStringList sources{language};
  if (language == u"pt_BR") sources << QStringLiteral("pt");
  QJsonValue value(QJsonValue::Undefined);
  for (const QString& source : sources) {
    for (const Area& area : kAreas) {
      const QJsonObject catalog = readCatalog(area.family, source, area.name);
      if (value.isUndefined() && catalog.contains(key)) value = catalog[key];
    }
  }
  if (value.isUndefined()) {
    ADD_FAILURE() << spot.language << " has no " << spot.key;
    return {};
  }
  QString text =
      value.isObject() ? pickForm(value.toObject(), language, spot.count) : value.toString();
  QMap<QString, QString> arguments = spot.arguments;
  if (spot.count >= 0) arguments.insert(QStringLiteral("count"), QString::number(spot.count));
  for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
    text.replace(u'{' + it.key() + u'}', it.value());
  }
  return text;
}

TEST(TranslationsBackupTest, EveryLanguageHasEveryMessage) {
  for (const Area& area : kAreas) {
    const QStringList english = messageKeys(readCatalog(area.family, "en", area.name));
    ASSERT_FALSE(english.isEmpty()) << area.family;
    for (const char* language : kTranslations) {
      const QJsonObject catalog = readCatalog(area.family, language, area.name);
      for (const QString& key : english) {
        EXPECT_TRUE(catalog.contains(key))
            << language << " " << area.name << " lacks " << key.toStdString();
      }
    }
  }
}

TEST(TranslationsBackupTest, BrazilianCatalogsHoldOnlyWhatDiffers) {
  for (const Area& area : kAreas) {
    const QStringList english = messageKeys(readCatalog(area.family, "en", area.name));
    const QJsonObject portuguese = readCatalog(area.family, "pt", area.name);
    const QJsonObject brazilian = readCatalog(area.family, "pt_BR", area.name);
    for (const QString& key : messageKeys(brazilian)) {
      EXPECT_TRUE(english.contains(key)) << key.toStdString();
      EXPECT_NE(brazilian[key], portuguese[key]) << "pt_BR copies pt: " << key.toStdString();
    }
  }
}

// A missing few or many form would show the fractional form ("5 объекта"); a Russian or
// Ukrainian one form without the number would say "1" for 21.
TEST(TranslationsBackupTest, SlavicPluralsHaveAllTheirForms) {
  static const QRegularExpression countPlaceholder(QStringLiteral("\\{count(Text)?\\}"));
  for (const Area& area : kAreas) {
    for (const char* language : {"pl", "ru", "uk"}) {
      const QJsonObject catalog = readCatalog(area.family, language, area.name);
      for (const QString& key : messageKeys(catalog)) {
        if (!catalog[key].isObject()) continue;
        const QJsonObject forms = catalog[key].toObject();
        for (const char* form : {"one", "few", "many", "other"}) {
          EXPECT_TRUE(forms.contains(QLatin1String(form)))
              << language << " " << key.toStdString() << " lacks " << form;
        }
        if (QByteArray(language) != "pl") {
          EXPECT_TRUE(forms[u"one"].toString().contains(countPlaceholder))
              << language << " " << key.toStdString();
        }
      }
    }
  }
}

TEST(TranslationsBackupTest, CountsAndArgumentsInEachLanguage) {
  using Args = QMap<QString, QString>;
  const auto count = [](const char* text) { return Args{{QStringLiteral("countText"), text}}; };
  const Spot spots[] = {
      {"de", "backupFolderItemCount", 0, count("0"), "Leer"},
      {"de", "backupFolderItemCount", 1, count("1"), "1 Element"},
      {"de", "backupFolderItemCount", 1234, count("1.234"), "1.234 Elemente"},
      {"de", "backupQuota", -1, Args{{QStringLiteral("quota"), QString()}}, "Ihr Kontingent: "},
      {"eo", "syncedDaysAgo", 1, {}, "Sinkronigita antaŭ 1 tago"},
      {"eo", "syncedDaysAgo", 21, {}, "Sinkronigita antaŭ 21 tagoj"},
      {"es", "backupUploadFailedCount", 2, count("2"),
       "No se pudieron subir 2 elementos: lo volveremos a intentar más tarde"},
      {"fi", "changesToSend", 5, {}, "5 muutosta lähetettävänä"},
      {"fr", "backupLeftOutVideosCount", 0, count("0"), "Aucune vidéo hors sauvegarde"},
      {"fr", "syncedHoursAgo", 1000000, {}, "Synchronisé il y a 1000000 h"},
      {"it", "backupFullCount", 3,
       Args{{QStringLiteral("used"), QStringLiteral("5 GB")},
            {QStringLiteral("quota"), QStringLiteral("5 GB")},
            {QStringLiteral("countText"), QStringLiteral("3")}},
       "Backup pieno: 5 GB di 5 GB. 3 elementi restano solo su questo computer."},
      // Japanese puts the total first.
      {"ja", "backupSendingProgress", -1,
       Args{{QStringLiteral("current"), QStringLiteral("3")},
            {QStringLiteral("total"), QStringLiteral("1,200")}},
       "バックアップ：1,200 件中 3 件を送信中"},
      {"ja", "syncedMinutesAgo", 1, {}, "1分前に同期しました"},
      {"ja", "backupWaitingUnavailableFolderCount", 0, count("0"), "待機中の項目はありません"},
      {"nl",
       "loseChangesMessage",
       1,
       {},
       "1 niet-verzonden wijziging gaat verloren en kan niet worden hersteld. Al het andere "
       "blijft in je account."},
      {"pl", "backupLeftOutExcludedFoldersCount", 22, count("22"),
       "22 elementy poza kopią: wykluczone foldery"},
      {"pl", "backupLeftOutExcludedFoldersCount", 12, count("12"),
       "12 elementów poza kopią: wykluczone foldery"},
      {"pl", "changesToSend", 21, {}, "21 zmian do wysłania"},
      {"pt", "backupFolderItemCount", 0, count("0"), "Vazia"},
      {"pt", "backupSendingProgress", -1,
       Args{{QStringLiteral("current"), QStringLiteral("7")},
            {QStringLiteral("total"), QStringLiteral("9")}},
       "Cópia de segurança: a enviar 7 de 9"},
      // Brazilian Portuguese: its own text where it has one, else the Portuguese one.
      {"pt_BR", "backupLeftOutVideosCount", 2, count("2"),
       "2 vídeos fora do backup: os vídeos não estão incluídos"},
      {"pt_BR", "backupFolderItemCount", 5, count("5"), "5 itens"},
      {"ru", "backupFolderItemCount", 21, count("21"), "21 объект"},
      {"ru", "backupFolderItemCount", 22, count("22"), "22 объекта"},
      {"ru", "backupFolderItemCount", 11, count("11"), "11 объектов"},
      {"ru",
       "unsentChangesMessage",
       101,
       {},
       "101 изменение ещё не отправлено. Подключитесь к интернету, чтобы отправить его до "
       "выхода."},
      {"tr", "syncedDaysAgo", 1, {}, "1 gün önce eşitlendi"},
      {"tr", "checkingItemsAgainstCloud", 1, {}, "1 öğe bulutla karşılaştırılıyor"},
      {"uk", "syncedDaysAgo", 11, {}, "Синхронізовано 11 днів тому"},
      {"uk", "syncedDaysAgo", 21, {}, "Синхронізовано 21 день тому"},
      {"uk", "syncedDaysAgo", 3, {}, "Синхронізовано 3 дні тому"},
      {"uk", "backupUploadFailedCount", 0, count("0"), "Помилок немає"},
  };
  for (const Spot& spot : spots) {
    EXPECT_EQ(render(spot), QString::fromUtf8(spot.expected))
        << spot.language << " " << spot.key << " " << spot.count;
  }
}

}  // namespace
