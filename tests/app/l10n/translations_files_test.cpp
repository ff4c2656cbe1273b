// The folder and thumbnail, file and trash, cloud and download texts of the app family and the
// texts of the core family in every interface language: what a count and its arguments turn
// into, through the generated language classes.

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "tests/app/l10n/locale_names.h"
#include "tests/app/l10n/qstring_printer.h"

#include <QString>

#include <gtest/gtest.h>

namespace vellora::l10n {
namespace {

struct AppSpot {
  const char* locale;
  // A plain function pointer is enough here because the lambdas capture nothing. A lambda with a
  // capture would not convert, so a row has to write its arguments inside its own body.
  QString (*text)(const AppLocalizations&);
  const char* expected;
};

// These messages take the count only as a number, so the digits in the result come from the
// message itself. Where a total is passed as text, as in downloadingProgress, its grouping is the
// caller's: "1,200" comes out as it went in.
TEST(TranslationsFilesTest, CountsAndArgumentsInEachLanguage) {
  using L = const AppLocalizations&;
  // For the Slavic languages the rows cover each side of the plural rules. Russian 21 is singular,
  // 22 takes the form for endings 2 to 4, and 11 and 111 take the remaining form, since a number
  // ending in 11 is not treated as ending in 1. The verb changes with the noun: "перемещён",
  // "перемещены", "перемещено". Ukrainian 101, 3 and 11 follow the same three ways. Polish 21
  // takes the same form as 12. In Turkish the noun stays "öğe" for 1 and for 4. A count of 0 can
  // have its own sentence, such as "Nichts hat sich geändert.", which shows no number.
  const AppSpot spots[] = {
      {"de", [](L l) { return l.itemsMovedToTrash(1); },
       "1 Element wurde in den Papierkorb gelegt."},
      {"de", [](L l) { return l.itemsMovedToCloudTrashToast(0); }, "Nichts hat sich geändert."},
      // Counts are plain digits, never grouped.
      {"de", [](L l) { return l.readingFolderProgress(QStringLiteral("Urlaub"), 1000); },
       "Urlaub wird gelesen… 1000 Elemente"},
      // An empty argument leaves the literal pieces alone.
      {"de", [](L l) { return l.folderUnavailable(QString()); }, " nicht verfügbar"},
      {"eo", [](L l) { return l.itemsLeftCloudToast(0); }, "Nenio ŝanĝiĝis."},
      {"eo", [](L l) { return l.itemsNotMoved(1); }, "1 ero ne iris kaj restas kie ĝi estis."},
      {"eo", [](L l) { return l.cloudTrashItemExpiry(QStringLiteral("IMG_1.jpg"), 21); },
       "IMG_1.jpg · eliras post 21 tagoj"},
      {"es", [](L l) { return l.itemsDownloadFailed(2); },
       "2 elementos no se pudieron descargar. Vuelve a intentarlo."},
      {"fi", [](L l) { return l.itemsRestoredToFolders(5); }, "5 kohdetta on taas kansioissaan."},
      {"fi", [](L l) { return l.moveToTrashConfirm(1); }, "Siirretäänkö 1 kohde roskakoriin?"},
      // 0 is in the French one category, whose form here says "1"; the zero form comes first.
      {"fr", [](L l) { return l.readingFolderProgress(QStringLiteral("Vacances"), 0); },
       "Lecture de Vacances… aucun élément"},
      {"fr", [](L l) { return l.itemsLeftCloudToast(1000000); },
       "1000000 éléments ont quitté le cloud."},
      {"it", [](L l) { return l.itemsBackOnTimelineToast(2); },
       "2 elementi sono di nuovo nella cronologia."},
      // Japanese has the other form only here, and puts the total first.
      {"ja", [](L l) { return l.itemsMovedToTrash(1); }, "1項目をゴミ箱に入れました。"},
      {"ja",
       [](L l) { return l.downloadingProgress(QStringLiteral("3"), QStringLiteral("1,200")); },
       "1,200 件中 3 件をダウンロード中"},
      {"nl", [](L l) { return l.itemsMovedToTrash(2); },
       "2 onderdelen zijn naar de Prullenmand verplaatst."},
      {"pl", [](L l) { return l.moveToTrashConfirm(1); }, "Przenieść 1 element do Kosza?"},
      {"pl", [](L l) { return l.moveToTrashConfirm(22); }, "Przenieść 22 elementy do Kosza?"},
      {"pl", [](L l) { return l.moveToTrashConfirm(12); }, "Przenieść 12 elementów do Kosza?"},
      {"pl", [](L l) { return l.itemsLeftCloudToast(21); }, "21 elementów zniknęło z chmury."},
      {"pt", [](L l) { return l.readingFolderProgress(QStringLiteral("Férias"), 0); },
       "A ler Férias… nenhum item"},
      {"pt", [](L l) { return l.downloadItemsTitle(3); }, "Transferir 3 itens?"},
      // Brazilian texts of their own, and the Portuguese ones where they are the same.
      {"pt_BR", [](L l) { return l.downloadItemsTitle(3); }, "Baixar 3 itens?"},
      {"pt_BR", [](L l) { return l.itemsLeftCloudToast(2); }, "2 itens saíram da nuvem."},
      {"pt_BR", [](L l) { return l.moveToTrashConfirm(2); }, "Mover 2 itens para o Lixo?"},
      {"ru", [](L l) { return l.itemsMovedToTrash(21); }, "21 объект перемещён в Корзину."},
      {"ru", [](L l) { return l.itemsMovedToTrash(22); }, "22 объекта перемещены в Корзину."},
      {"ru", [](L l) { return l.itemsMovedToTrash(11); }, "11 объектов перемещено в Корзину."},
      {"ru", [](L l) { return l.itemsMovedToTrash(111); }, "111 объектов перемещено в Корзину."},
      // Russian names the folder first.
      {"ru",
       [](L l) {
         // The arguments are size, folder and free space, in that order, whatever order the
         // sentence uses. Three different values make a swap visible in the result.
         return l.downloadDestinationWithFreeSpaceMessage(
             QStringLiteral("1,5 ГБ"), QStringLiteral("Загрузки"), QStringLiteral("20 ГБ"));
       },
       "В папку «Загрузки» будет загружено 1,5 ГБ. Свободно: 20 ГБ."},
      {"tr", [](L l) { return l.itemsMovedToTrash(1); }, "1 öğe Çöp Sepeti'ne taşındı."},
      {"tr", [](L l) { return l.itemsRestoredToFolders(4); }, "4 öğe klasörlerine geri döndü."},
      {"uk", [](L l) { return l.itemsMovedToTrash(101); }, "101 об'єкт переміщено у Смітник."},
      {"uk", [](L l) { return l.itemsMovedToTrash(3); }, "3 об'єкти переміщено у Смітник."},
      {"uk", [](L l) { return l.itemsMovedToTrash(11); }, "11 об'єктів переміщено у Смітник."},
  };
  for (const AppSpot& spot : spots) {
    // The object that app() returns is a temporary. It lasts until the end of the full expression,
    // long enough for the row's function to use the reference and return its own QString.
    EXPECT_EQ(spot.text(*app(spot.locale)), QString::fromUtf8(spot.expected)) << spot.locale;
  }
}

// The same row shape as AppSpot for the core family. The classes are separate types, so the
// function pointer needs its own signature and the rows cannot share one table.
struct CoreSpot {
  const char* locale;
  QString (*text)(const VelloraCoreLocalizations&);
  const char* expected;
};

// Checks that sizes and names handed over as text are inserted untouched, and that counts choose
// their form in the core family as they do in the app family.
TEST(TranslationsFilesTest, CoreCountsAndArgumentsInEachLanguage) {
  using C = const VelloraCoreLocalizations&;
  // sizeMegabytes changes the unit and not the number: "1,5" gives "1,5 Mo" in French, and "1.5"
  // keeps its point in Russian, so the decimal sign is up to the caller. Album names get the
  // quotes of the language, in French with no-break spaces inside them, written as escapes so they
  // can be told from plain spaces. Among the counts, Russian 24 takes the form for endings 2 to 4,
  // Polish 13 does not although it ends in 3, and Ukrainian 21 is singular while 11 is not.
  // Japanese 0 has a sentence of its own.
  const CoreSpot spots[] = {
      {"de", [](C c) { return c.sizeMegabytes(QStringLiteral("1,5")); }, "1,5 MB"},
      {"de", [](C c) { return c.itemsAddedToAlbum(3, QStringLiteral("Urlaub")); },
       "3 Elemente in „Urlaub“."},
      {"es", [](C c) { return c.itemsAddedToAlbum(3, QStringLiteral("Playa")); },
       "3 elementos en \"Playa\"."},
      {"fr", [](C c) { return c.sizeMegabytes(QStringLiteral("1,5")); }, "1,5 Mo"},
      {"fr", [](C c) { return c.itemsRemovedFromAlbum(2, QStringLiteral("Été")); },
       "2 éléments retirés de «\u00a0Été\u00a0»."},
      {"ja", [](C c) { return c.itemsMovedToHidden(0); }, "変更はありません。"},
      {"ja", [](C c) { return c.itemsMovedToHidden(5); }, "5件を非表示に移動しました。"},
      {"pl", [](C c) { return c.itemsRemovedFromFavorites(13); },
       "Usunięto 13 elementów z ulubionych."},
      {"pt", [](C c) { return c.backupResumesTomorrowDailyLimit(QStringLiteral("08:00")); },
       "A cópia de segurança recomeça amanhã às 08:00: o serviço gratuito tem um limite diário."},
      {"pt_BR", [](C c) { return c.backupResumesTomorrowDailyLimit(QStringLiteral("08:00")); },
       "O backup recomeça amanhã às 08:00: o serviço gratuito tem um limite diário."},
      {"ru", [](C c) { return c.sizeMegabytes(QStringLiteral("1.5")); }, "1.5 МБ"},
      {"ru", [](C c) { return c.itemsAddedToAlbum(24, QStringLiteral("Лето")); },
       "24 объекта добавлены в альбом «Лето»."},
      {"tr", [](C c) { return c.itemsBackInGallery(1); }, "1 öğe yeniden arşivinizde."},
      {"uk", [](C c) { return c.itemsRemovedFromAlbum(11, QStringLiteral("Літо")); },
       "11 об'єктів прибрано з альбому «Літо»."},
      {"uk", [](C c) { return c.itemsRemovedFromAlbum(21, QStringLiteral("Літо")); },
       "21 об'єкт прибрано з альбому «Літо»."},
  };
  for (const CoreSpot& spot : spots) {
    // Looked up again for each row, so no row depends on the one before it, and held in a local
    // while the row's function uses the reference.
    const auto messages = lookupVelloraCoreLocalizations(localeOf(spot.locale));
    EXPECT_EQ(spot.text(*messages), QString::fromUtf8(spot.expected)) << spot.locale;
  }
}

}  // namespace
}  // namespace vellora::l10n
