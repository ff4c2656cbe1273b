// The backup texts of the app family and the texts of the sync family in every interface
// language: what a count and its arguments turn into, through the generated message classes.

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "tests/app/l10n/locale_names.h"
#include "tests/app/l10n/qstring_printer.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace {

using vellora::l10n::AppLocalizations;
using vellora::l10n::LocaleId;
using vellora::l10n::localeOf;
using vellora::l10n::TessaranSyncLocalizations;

// One row of the table: a locale, a call that renders one message, and the UTF-8 text it must
// give.
struct Spot {
  const char* locale;
  // Takes both families, so that rows for either can share one table and one loop. A row leaves
  // the parameter it doesn't need unnamed.
  std::function<QString(const AppLocalizations&, const TessaranSyncLocalizations&)> text;
  const char* expected;
};

// The backup messages take a count twice, as a number and as ready text. The number picks the form
// and the text is what gets shown: 1234 with "1.234" gives "1.234 Elemente". The sync messages
// take the number alone and print it ungrouped, so a million hours reads "1000000 h" in French.
TEST(TranslationsBackupTest, CountsAndArgumentsInEachLanguage) {
  using App = const AppLocalizations&;
  using Sync = const TessaranSyncLocalizations&;
  // Counts sit where the forms change. In Russian 21 takes the singular "объект", 22 takes
  // "объекта" and 11 takes "объектов"; 101 is singular again, and the rest of its sentence agrees
  // with it. In Polish 22 gives "elementy", but 12 gives "elementów" although it also ends in 2,
  // and 21 gives "zmian" because only 1 itself is singular. A zero text, where a message has one,
  // replaces the whole phrase: 0 gives "Leer" in German and "Vazia" in Portuguese, with no digit
  // shown.
  const Spot spots[] = {
      {"de", [](App a, Sync) { return a.backupFolderItemCount(0, "0"); }, "Leer"},
      {"de", [](App a, Sync) { return a.backupFolderItemCount(1, "1"); }, "1 Element"},
      {"de", [](App a, Sync) { return a.backupFolderItemCount(1234, "1.234"); }, "1.234 Elemente"},
      {"de", [](App a, Sync) { return a.backupQuota(QString()); }, "Ihr Kontingent: "},
      // Esperanto: only the exact 1 reaches the one form.
      {"eo", [](App, Sync s) { return s.syncedDaysAgo(1); }, "Sinkronigita antaŭ 1 tago"},
      {"eo", [](App, Sync s) { return s.syncedDaysAgo(21); }, "Sinkronigita antaŭ 21 tagoj"},
      {"es", [](App a, Sync) { return a.backupUploadFailedCount(2, "2"); },
       "No se pudieron subir 2 elementos: lo volveremos a intentar más tarde"},
      {"fi", [](App, Sync s) { return s.changesToSend(5); }, "5 muutosta lähetettävänä"},
      {"fr", [](App a, Sync) { return a.backupLeftOutVideosCount(0, "0"); },
       "Aucune vidéo hors sauvegarde"},
      {"fr", [](App, Sync s) { return s.syncedHoursAgo(1000000); }, "Synchronisé il y a 1000000 h"},
      {"it", [](App a, Sync) { return a.backupFullCount("5 GB", "5 GB", 3, "3"); },
       "Backup pieno: 5 GB di 5 GB. 3 elementi restano solo su questo computer."},
      // Japanese puts the total first.
      {"ja", [](App a, Sync) { return a.backupSendingProgress("3", "1,200"); },
       "バックアップ：1,200 件中 3 件を送信中"},
      {"ja", [](App, Sync s) { return s.syncedMinutesAgo(1); }, "1分前に同期しました"},
      {"ja", [](App a, Sync) { return a.backupWaitingUnavailableFolderCount(0, "0"); },
       "待機中の項目はありません"},
      {"nl", [](App, Sync s) { return s.loseChangesMessage(1); },
       "1 niet-verzonden wijziging gaat verloren en kan niet worden hersteld. Al het andere "
       "blijft in je account."},
      {"pl", [](App a, Sync) { return a.backupLeftOutExcludedFoldersCount(22, "22"); },
       "22 elementy poza kopią: wykluczone foldery"},
      {"pl", [](App a, Sync) { return a.backupLeftOutExcludedFoldersCount(12, "12"); },
       "12 elementów poza kopią: wykluczone foldery"},
      {"pl", [](App, Sync s) { return s.changesToSend(21); }, "21 zmian do wysłania"},
      {"pt", [](App a, Sync) { return a.backupFolderItemCount(0, "0"); }, "Vazia"},
      {"pt", [](App a, Sync) { return a.backupSendingProgress("7", "9"); },
       "Cópia de segurança: a enviar 7 de 9"},
      // Brazilian Portuguese: its own text where it has one, else the Portuguese one.
      {"pt_BR", [](App a, Sync) { return a.backupLeftOutVideosCount(2, "2"); },
       "2 vídeos fora do backup: os vídeos não estão incluídos"},
      {"pt_BR", [](App a, Sync) { return a.backupFolderItemCount(5, "5"); }, "5 itens"},
      {"pt_BR", [](App, Sync s) { return s.otherAccountDataCancel(); }, "Desistir"},
      {"ru", [](App a, Sync) { return a.backupFolderItemCount(21, "21"); }, "21 объект"},
      {"ru", [](App a, Sync) { return a.backupFolderItemCount(22, "22"); }, "22 объекта"},
      {"ru", [](App a, Sync) { return a.backupFolderItemCount(11, "11"); }, "11 объектов"},
      {"ru", [](App, Sync s) { return s.unsentChangesMessage(101); },
       "101 изменение ещё не отправлено. Подключитесь к интернету, чтобы отправить его до "
       "выхода."},
      {"tr", [](App, Sync s) { return s.syncedDaysAgo(1); }, "1 gün önce eşitlendi"},
      {"tr", [](App, Sync s) { return s.signOutDeviceTitle("Ofis"); },
       "Ofis cihazından çıkış yapılsın mı?"},
      {"uk", [](App, Sync s) { return s.syncedDaysAgo(11); }, "Синхронізовано 11 днів тому"},
      {"uk", [](App, Sync s) { return s.syncedDaysAgo(21); }, "Синхронізовано 21 день тому"},
      {"uk", [](App, Sync s) { return s.syncedDaysAgo(3); }, "Синхронізовано 3 дні тому"},
      {"uk", [](App a, Sync) { return a.backupUploadFailedCount(0, "0"); }, "Помилок немає"},
  };
  for (const Spot& spot : spots) {
    // Both objects are held in locals because the row's function receives references to them,
    // which must stay valid through the call.
    const auto app = vellora::l10n::lookupAppLocalizations(localeOf(spot.locale));
    const auto sync = vellora::l10n::lookupTessaranSyncLocalizations(localeOf(spot.locale));
    // The printer in qstring_printer.h makes a mismatch show both texts readably; the locale is
    // added because the table has many rows and the texts alone may not tell pt from pt_BR.
    EXPECT_EQ(spot.text(*app, *sync), QString::fromUtf8(spot.expected)) << spot.locale;
  }
}

}  // namespace
