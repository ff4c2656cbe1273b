// The library, viewer, album, favourite and hidden, common and kit texts in every interface
// language: what counts and arguments turn into, through the generated message classes.

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/l10n/quenfield/quenfield_localizations.h"
#include "tests/app/l10n/locale_names.h"
#include "tests/app/l10n/qstring_printer.h"

#include <QString>

#include <gtest/gtest.h>

namespace vellora::l10n {
namespace {

// One row for a message that depends on a count. The message is named by a string instead of a
// lambda, which keeps the rows short; render turns the name into the call.
struct PluralSpot {
  const char* locale;
  // Must be one of the names that render compares with; another name fails the row at run time,
  // not at compile time.
  const char* key;
  qint64 count;
  const char* text;  // countText for itemCount, size for selectedCountWithSize
  const char* expected;
};

// Calls the message that the row names. The row's text reaches just the two messages that take
// one, so rows for the others leave it empty. A new message needs a branch here before a row can
// use it.
QString render(const PluralSpot& spot) {
  const auto l = app(spot.locale);
  const QString key = QString::fromLatin1(spot.key);
  const QString text = QString::fromUtf8(spot.text);
  if (key == u"itemsCount") return l->itemsCount(spot.count);
  if (key == u"itemsSelected") return l->itemsSelected(spot.count);
  if (key == u"selectedCount") return l->selectedCount(spot.count);
  // The count picks the form and is printed by the message, while the size is appended as given:
  // 24 with "3 MB" gives "Zaznaczono 24 · 3 MB" in Polish.
  if (key == u"selectedCountWithSize") return l->selectedCountWithSize(spot.count, text);
  // Here the number only picks the form and the text is what appears: 1234 with "1 234" gives "1
  // 234 объекта", since 34 ends in 4 and is not one of 12 to 14.
  if (key == u"itemCount") return l->itemCount(spot.count, text);
  if (key == u"newAlbumSelectionMessage") return l->newAlbumSelectionMessage(spot.count);
  if (key == u"albumItemCount") return l->albumItemCount(spot.count);
  if (key == u"hiddenLockIdleMinutes") return l->hiddenLockIdleMinutes(spot.count);
  // Marks the test as failed without leaving the loop, so a misspelled name doesn't hide the
  // results of later rows. The empty string returned next makes the row's own comparison fail as
  // well.
  ADD_FAILURE() << "no such plural message " << spot.key;
  return {};
}

TEST(TranslationsLibraryTest, CountsInEachLanguage) {
  // The same count can need different words around it, not just another noun. Polish
  // newAlbumSelectionMessage has "Trafi" for 1 and 5 but "Trafią" for 22; Russian has "попадёт"
  // for 21 but "попадут" for 11. For 1 some languages drop the digit, as in "Das ausgewählte
  // Element", while Russian 21 has the singular form and must still show its number. Portuguese 0
  // gives "Os 0 itens", as this message has no separate wording for nothing, whereas itemCount in
  // Spanish and albumItemCount in Ukrainian do.
  const PluralSpot spots[] = {
      {"de", "newAlbumSelectionMessage", 1, "", "Das ausgewählte Element kommt hinein."},
      {"de", "newAlbumSelectionMessage", 2, "", "Die 2 ausgewählten Elemente kommen hinein."},
      {"de", "selectedCountWithSize", 1, "3 MB", "1 ausgewählt · 3 MB"},
      {"eo", "itemCount", 21, "21", "21 eroj"},
      {"eo", "selectedCountWithSize", 1, "3 MB", "1 elektita · 3 MB"},
      {"es", "itemCount", 0, "0", "Ningún elemento"},
      {"es", "newAlbumSelectionMessage", 3, "", "Los 3 elementos seleccionados se añadirán a él."},
      {"fi", "selectedCountWithSize", 5, "3 MB", "5 valittu · 3 MB"},
      {"fi", "itemCount", 1, "1", "1 kohde"},
      // 0 is in the French one category, whose form writes "1": the other form shows it.
      {"fr", "selectedCountWithSize", 0, "0 o", "0 sélectionnés · 0 o"},
      {"fr", "itemCount", 1000000, "1 000 000", "1 000 000 éléments"},
      {"it", "newAlbumSelectionMessage", 1, "", "L'elemento selezionato verrà aggiunto."},
      {"it", "selectedCount", 4, "", "4 selezionati"},
      // Japanese: one word for every count, only the exact 0 and 1 have forms of their own.
      {"ja", "itemsSelected", 1, "", "1項目を選択中"},
      {"ja", "selectedCountWithSize", 1, "3 MB", "1項目を選択中 · 3 MB"},
      {"ja", "newAlbumSelectionMessage", 1, "", "選択した項目がこのアルバムに入ります。"},
      {"ja", "newAlbumSelectionMessage", 21, "", "選択した21項目がこのアルバムに入ります。"},
      {"ja", "itemCount", 0, "0", "項目なし"},
      {"nl", "newAlbumSelectionMessage", 2, "", "De 2 geselecteerde onderdelen komen erin."},
      {"pl", "itemsSelected", 12, "", "Zaznaczono 12 elementów"},
      {"pl", "newAlbumSelectionMessage", 1, "", "Trafi do niego zaznaczony element."},
      {"pl", "newAlbumSelectionMessage", 22, "", "Trafią do niego 22 zaznaczone elementy."},
      {"pl", "newAlbumSelectionMessage", 5, "", "Trafi do niego 5 zaznaczonych elementów."},
      {"pl", "itemCount", 3, "3", "3 elementy"},
      {"pl", "itemCount", 1000, "1 000", "1 000 elementów"},
      {"pl", "selectedCountWithSize", 24, "3 MB", "Zaznaczono 24 · 3 MB"},
      {"pl", "hiddenLockIdleMinutes", 5, "", "5 min bezczynności"},
      {"pt", "newAlbumSelectionMessage", 0, "", "Os 0 itens selecionados vão para o álbum."},
      {"pt", "itemCount", 2, "2", "2 itens"},
      {"pt_BR", "selectedCountWithSize", 1, "3 MB", "1 selecionado · 3 MB"},
      {"ru", "itemsSelected", 21, "", "Выбран 21 объект"},
      {"ru", "itemCount", 21, "21", "21 объект"},
      {"ru", "itemCount", 1234, "1 234", "1 234 объекта"},
      {"ru", "newAlbumSelectionMessage", 21, "", "В него попадёт 21 выбранный объект."},
      {"ru", "newAlbumSelectionMessage", 11, "", "В него попадут 11 выбранных объектов."},
      {"ru", "selectedCountWithSize", 2, "3 МБ", "Выбрано 2 · 3 МБ"},
      {"ru", "hiddenLockIdleMinutes", 5, "", "5 мин бездействия"},
      {"tr", "itemCount", 5, "5", "5 öğe"},
      {"tr", "selectedCountWithSize", 1, "3 MB", "1 seçili · 3 MB"},
      {"tr", "newAlbumSelectionMessage", 4, "", "Seçili 4 öğe bu albüme girer."},
      {"uk", "itemsSelected", 11, "", "Вибрано 11 об'єктів"},
      {"uk", "newAlbumSelectionMessage", 3, "", "До нього потраплять 3 вибрані об'єкти."},
      {"uk", "newAlbumSelectionMessage", 101, "", "До нього потрапить 101 вибраний об'єкт."},
      {"uk", "albumItemCount", 0, "", "Порожньо"},
      {"uk", "itemCount", 14, "14", "14 об'єктів"},
  };
  for (const PluralSpot& spot : spots) {
    // The name and count go into the trace because the expected text doesn't say which message was
    // called, and one language has many rows.
    SCOPED_TRACE(testing::Message() << spot.locale << " " << spot.key << " " << spot.count);
    EXPECT_EQ(render(spot), QString::fromUtf8(spot.expected));
  }
}

// Each language quotes an inserted album name its own way.
TEST(TranslationsLibraryTest, AlbumNamesInEachLanguagesQuotes) {
  // The quotes belong to the translated text, so the name is passed bare. "Rom" stays the same in
  // all rows, which leaves the quotes and the words around them as the only differences. German
  // and Polish open with the same low mark but close with different ones.
  const struct {
    const char* locale;
    const char* expected;
  } cases[] = {
      {"de", "Loslassen, um zu „Rom“ hinzuzufügen"},
      {"eo", "Demetu por aldoni al \"Rom\""},
      {"es", "Suelta para añadir a \"Rom\""},
      {"fi", "Pudota lisätäksesi albumiin \"Rom\""},
      {"fr", "Déposer pour ajouter à «\u00a0Rom\u00a0»"},
      {"it", "Rilascia per aggiungere a \"Rom\""},
      {"ja", "ドロップして「Rom」に追加"},
      {"nl", "Loslaten om toe te voegen aan \"Rom\""},
      {"pl", "Upuść, aby dodać do albumu „Rom”"},
      {"pt", "Largue para adicionar a \"Rom\""},
      {"pt_BR", "Solte para adicionar a \"Rom\""},
      {"ru", "Отпустите, чтобы добавить в альбом «Rom»"},
      {"tr", "\"Rom\" albümüne eklemek için bırakın"},
      {"uk", "Відпустіть, щоб додати до альбому «Rom»"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(app(c.locale)->dropToAddToAlbum(QStringLiteral("Rom")),
              QString::fromUtf8(c.expected));
  }
}

TEST(TranslationsLibraryTest, ArgumentsInEachLanguagesOrder) {
  // The shortcuts contain plus and minus signs next to each other, which must reach the sentence
  // unchanged.
  const QString a = QStringLiteral("Ctrl++");
  const QString b = QStringLiteral("Ctrl+-");
  EXPECT_EQ(app("ja")->thumbnailSizeShortcutsHint(a, b), "Ctrl++ と Ctrl+- でも変更できます。");
  EXPECT_EQ(app("tr")->thumbnailSizeShortcutsHint(a, b),
            "Ctrl++ ve Ctrl+- ile de değiştirebilirsiniz.");
  // The call gives the position first and the total second; the Japanese text turns them round, so
  // 3 of 1,200 must not come out as 1,200 of 3.
  EXPECT_EQ(app("ja")->countOfTotal(QStringLiteral("3"), QStringLiteral("1,200")),
            "1,200 件中 3 件");
  EXPECT_EQ(app("fr")->dayWithTime(QStringLiteral("Hier"), QStringLiteral("14:05")),
            "Hier à 14:05");
  // The Turkish sentence starts with the date, so the argument lands at the very front with the
  // words for "since" after it.
  EXPECT_EQ(app("tr")->whereLocalAndCloudSince(QStringLiteral("3 Mart 2024")),
            "3 Mart 2024 tarihinden beri bu bilgisayarda ve bulutta");
  const auto quenfieldJa = lookupQuenfieldLocalizations(localeOf("ja"));
  // This message takes numbers instead of ready text, so 1200 appears without a separator, unlike
  // the "1,200" passed to countOfTotal above.
  EXPECT_EQ(quenfieldJa->photoIndexOfTotal(3, 1200), "1200 枚中 3 枚目の写真");
  EXPECT_EQ(lookupQuenfieldLocalizations(localeOf("uk"))->photoIndexOfTotal(3, 10), "Фото 3 з 10");
}

// pt_BR replaces only what Brazilians say differently and takes the rest from pt.
TEST(TranslationsLibraryTest, BrazilianTextsFallBackToPortuguese) {
  // The Portuguese text is checked beside the Brazilian one to show that the two really differ;
  // otherwise a lookup that gave pt for pt_BR could pass.
  EXPECT_EQ(app("pt")->deleteAlbum(), "Eliminar álbum");
  EXPECT_EQ(app("pt_BR")->deleteAlbum(), "Apagar álbum");
  EXPECT_EQ(app("pt_BR")->useAsCover(), "Usar como capa");
  // The same check on another message family, which has its own lookup and so its own pair of
  // classes.
  const auto pt = lookupMarrowgateLocalizations(localeOf("pt"));
  const auto br = lookupMarrowgateLocalizations(localeOf("pt_BR"));
  EXPECT_EQ(pt->fileMenu(), "Ficheiro");
  EXPECT_EQ(br->fileMenu(), "Arquivo");
  EXPECT_EQ(br->cancel(), "Cancelar");
}

}  // namespace
}  // namespace vellora::l10n
