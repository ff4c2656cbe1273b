/*
 * Compares finished message texts in several languages with literal strings: the form a count
 * selects, the place where parameters land and the unit a size takes. The message objects come
 * from the lookups, mostly through app() and core(). Plural cases name their message as a string,
 * which render() turns into a method call. Numbers passed as text are expected back exactly as
 * given, while integer parameters come out as plain digits.
 */
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/l10n/quenfield/quenfield_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "tests/app/l10n/locale_names.h"

#include <gtest/gtest.h>

namespace vellora::l10n {
namespace {

// The whole name goes into the language field, so this serves plain language codes only. A name
// with a country, such as pt_BR, needs its own LocaleId; app() does that split itself.
std::shared_ptr<const VelloraCoreLocalizations> core(const char* localeName) {
  return lookupVelloraCoreLocalizations(LocaleId{QString::fromLatin1(localeName), {}, {}});
}

struct PluralCase {
  const char* locale;
  const char* message;
  qint64 count;
  const char* expected;
};

// Messages are methods and cannot be called by name, so a new message in the case table needs a
// line here too. An unknown name records a failure and returns an empty text, and the test goes on
// with the next case.
QString render(const AppLocalizations& l, const QString& message, qint64 count) {
  if (message == u"itemsCount") return l.itemsCount(count);
  if (message == u"itemsSelected") return l.itemsSelected(count);
  if (message == u"albumItemCount") return l.albumItemCount(count);
  if (message == u"itemsCopied") return l.itemsCopied(count);
  if (message == u"moveToRecycleBinConfirm") return l.moveToRecycleBinConfirm(count);
  if (message == u"hiddenLockIdleMinutes") return l.hiddenLockIdleMinutes(count);
  ADD_FAILURE() << "unknown message";
  return {};
}

// The Slavic cases turn on the last two digits. In Russian 21 and 101 end in 1 and take one, but
// 11 and 111 end in 11 and take many. Polish keeps one for the exact 1, so 21 is many there, while
// 22 is few in both.
TEST(MessagesTest, CountsChooseTheirForm) {
  const PluralCase cases[] = {
      // A zero form comes first in every language, before any rule.
      {"en", "itemsCount", 0, "No items"},
      {"ru", "albumItemCount", 0, "Пусто"},
      {"fr", "itemsCount", 0, "Aucun élément"},
      {"ja", "albumItemCount", 0, "空"},
      // Without a zero form, 0 follows the rules.
      {"de", "itemsSelected", 0, "0 Elemente ausgewählt"},
      {"ja", "itemsSelected", 0, "0項目を選択中"},
      {"eo", "itemsSelected", 0, "0 eroj elektitaj"},
      {"pl", "itemsSelected", 0, "Zaznaczono 0 elementów"},
      {"uk", "itemsSelected", 0, "Вибрано 0 об'єктів"},
      {"ru", "hiddenLockIdleMinutes", 0, "0 мин бездействия"},  // no many form: other
      // French and Portuguese put 0 in the one category, whose form here writes "1": other.
      {"fr", "itemsSelected", 0, "0 éléments sélectionnés"},
      {"pt", "itemsCopied", 0, "0 itens copiados."},
      {"pt_BR", "moveToRecycleBinConfirm", 0, "Mover 0 itens para a Lixeira?"},
      // 1 takes the one form where there is one; Japanese and Turkish other-only messages
      // show the digit in the other form.
      {"en", "itemsCount", 1, "1 item"},
      {"fr", "itemsCopied", 1, "1 élément copié."},
      {"ja", "itemsCopied", 1, "1項目をコピーしました。"},
      {"tr", "itemsSelected", 1, "1 öğe seçili"},
      {"en", "itemsCount", 2, "2 items"},
      {"en", "itemsCount", 5, "5 items"},
      {"en", "itemsCount", 1234, "1234 items"},
      // Russian and Ukrainian: 21 and 101 are one (with the number), 22 few, 11/12/25/111 many.
      {"ru", "itemsCount", 21, "21 объект"},
      {"ru", "itemsCount", 101, "101 объект"},
      {"ru", "itemsCount", 22, "22 объекта"},
      {"ru", "itemsCount", 11, "11 объектов"},
      {"ru", "itemsCount", 12, "12 объектов"},
      {"ru", "itemsCount", 25, "25 объектов"},
      {"ru", "itemsCount", 111, "111 объектов"},
      {"ru", "hiddenLockIdleMinutes", 21, "21 мин бездействия"},
      {"uk", "itemsCopied", 21, "Скопійовано 21 об’єкт."},
      {"uk", "itemsCopied", 2, "Скопійовано 2 об’єкти."},
      {"uk", "itemsCopied", 5, "Скопійовано 5 об’єктів."},
      // Polish: 22 few; 12, 21, 25 many.
      {"pl", "itemsCount", 2, "2 elementy"},
      {"pl", "itemsCount", 22, "22 elementy"},
      {"pl", "itemsCount", 12, "12 elementów"},
      {"pl", "itemsCount", 21, "21 elementów"},
      {"pl", "itemsCount", 25, "25 elementów"},
      // Esperanto: only the exact 1 reaches the one form.
      {"eo", "itemsCount", 1, "1 ero"},
      {"eo", "itemsCount", 21, "21 eroj"},
      // French millions are "many", which no message has; no digit grouping.
      {"fr", "itemsCount", 1000000, "1000000 éléments"},
      {"es", "itemsCount", 1000000, "1000000 elementos"},
      {"pt_BR", "itemsSelected", 2, "2 itens selecionados"},
  };
  for (const PluralCase& c : cases) {
    // All cases share one EXPECT, so the trace is what tells which row failed.
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.message << " " << c.count);
    // Message names are plain ASCII, but the expected texts hold Cyrillic, Japanese and accents
    // and must be read as UTF-8. The object from app() is a temporary that lives until render()
    // has returned its text.
    EXPECT_EQ(render(*app(c.locale), QString::fromLatin1(c.message), c.count),
              QString::fromUtf8(c.expected));
  }
}

// These messages take a count twice: the number picks the form and the text is what gets shown, so
// a caller can pass grouped digits such as "1,234".
TEST(MessagesTest, CountTextIsShownWhileTheCountChoosesTheForm) {
  EXPECT_EQ(app("en")->itemCount(1234, QStringLiteral("1,234")), "1,234 items");
  // The English one form writes its own 1, so the text "one" does not appear.
  EXPECT_EQ(app("en")->itemCount(1, QStringLiteral("one")), "1 item");
  // The zero form is a sentence without a number, so the text "0" is dropped.
  EXPECT_EQ(app("en")->backupLeftOutExcludedFoldersCount(0, QStringLiteral("0")),
            "No items left out");
  // Russian 21 takes the one form, and unlike the English one it shows the text it was given.
  EXPECT_EQ(app("ru")->backupLeftOutExcludedFoldersCount(21, QStringLiteral("21")),
            "21 объект вне копии: исключённые папки");
  // 1500 ends in 00, which is many in Polish; the space in "1 500" comes from the caller.
  EXPECT_EQ(app("pl")->backupLeftOutExcludedFoldersCount(1500, QStringLiteral("1 500")),
            "1 500 elementów poza kopią: wykluczone foldery");
  // The first two arguments are sizes; only the third, 2, picks the form, and the fourth is its
  // text.
  EXPECT_EQ(app("en")->backupFullCount(QStringLiteral("5 GB"), QStringLiteral("5 GB"), 2,
                                       QStringLiteral("2")),
            "Backup is full: 5 GB of 5 GB. 2 items stay only on this computer.");
}

TEST(MessagesTest, ParametersAreInsertedUnchangedInEachLanguagesOrder) {
  // Empty values leave the fixed parts standing: the separator here, and two spaces in the next
  // message.
  EXPECT_EQ(app("en")->dayWithTime(QString(), QString()), ", ");
  EXPECT_EQ(app("en")->removeFolderTitle(QString()), "Remove  from the library?");
  // Braces inside a value are not taken for a placeholder, and its spaces stay: the trailing one
  // and the message's own make two.
  EXPECT_EQ(app("en")->folderUnavailable(QStringLiteral(" {x} ")), " {x}  unavailable");
  // Japanese puts the second argument, the total 10, before the first, 3. The Polish message below
  // likewise shows its second argument, the size, first.
  EXPECT_EQ(app("ja")->backupSendingProgress(QStringLiteral("3"), QStringLiteral("10")),
            "バックアップ：10 件中 3 件を送信中");
  EXPECT_EQ(app("pl")->deleteBackupMessage(QStringLiteral("12"), QStringLiteral("3 GB")),
            "Usunąć z chmury 3 GB (liczba elementów: 12)? Zdjęcia i filmy na tym komputerze się "
            "nie zmienią; te, które są tylko w chmurze, znikną. Tego nie da się cofnąć.");
  EXPECT_EQ(app("de")->deleteAlbumTitle(QStringLiteral("Urlaub")), "„Urlaub“ löschen?");
  EXPECT_EQ(app("fr")->deleteAlbumTitle(QStringLiteral("Été")), "Supprimer « Été » ?");
  // Zero days has a wording of its own with no number; 12 days in the next case shows the digits.
  EXPECT_EQ(app("en")->cloudTrashItemExpiry(QStringLiteral("Photo"), 0), "Photo · leaves today");
  EXPECT_EQ(app("ru")->cloudTrashItemExpiry(QStringLiteral("Фото"), 12), "Фото · ещё 12 дн.");
  // Integer placeholders are plain digits: no grouping, "-" before a negative value.
  EXPECT_EQ(app("en")->deleteMixedMessage(1000000, -2).left(28), "1000000 from this computer a");
  // The 28 characters compared above end before a second number, so the minus sign is checked
  // here, with -3.
  const auto quenfield = lookupQuenfieldLocalizations(LocaleId{QStringLiteral("en"), {}, {}});
  EXPECT_EQ(quenfield->photoIndexOfTotal(-3, 12345), "Photo -3 of 12345");
  const auto sync = lookupTessaranSyncLocalizations(LocaleId{QStringLiteral("ru"), {}, {}});
  // Russian 3 is few, hence this form of the word for days.
  EXPECT_EQ(sync->syncedDaysAgo(3), "Синхронизировано 3 дня назад");
}

// The value arrives as finished text and the message only adds the unit, so the decimal sign is
// the caller's: the Russian row passes a point and gets it back, the Ukrainian one a comma.
TEST(MessagesTest, SizeUnitsPerLanguage) {
  const struct {
    const char* locale;
    const char* value;
    const char* bytes;
    const char* kilobytes;
    const char* megabytes;
    const char* gigabytes;
  } cases[] = {
      {"en", "1.5", "1.5 B", "1.5 KB", "1.5 MB", "1.5 GB"},
      {"de", "1,5", "1,5 B", "1,5 KB", "1,5 MB", "1,5 GB"},
      {"ja", "12", "12 B", "12 KB", "12 MB", "12 GB"},
      {"fr", "1,5", "1,5 o", "1,5 Ko", "1,5 Mo", "1,5 Go"},
      {"ru", "1.5", "1.5 Б", "1.5 КБ", "1.5 МБ", "1.5 ГБ"},
      {"uk", "1,5", "1,5 Б", "1,5 КБ", "1,5 МБ", "1,5 ГБ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const auto l = core(c.locale);
    const QString value = QString::fromUtf8(c.value);
    EXPECT_EQ(l->sizeBytes(value), QString::fromUtf8(c.bytes));
    EXPECT_EQ(l->sizeKilobytes(value), QString::fromUtf8(c.kilobytes));
    EXPECT_EQ(l->sizeMegabytes(value), QString::fromUtf8(c.megabytes));
    EXPECT_EQ(l->sizeGigabytes(value), QString::fromUtf8(c.gigabytes));
  }
  // Built by hand because core() cannot carry a country.
  const auto br =
      lookupVelloraCoreLocalizations(LocaleId{QStringLiteral("pt"), {}, QStringLiteral("BR")});
  EXPECT_EQ(br->sizeMegabytes(QStringLiteral("2,5")), "2,5 MB");
}

}  // namespace
}  // namespace vellora::l10n
