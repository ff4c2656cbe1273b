// The account, settings and shell texts through the generated message classes: the count of
// unsent changes picks each language's form, arguments land where each language puts them, and
// Brazilian Portuguese takes the Portuguese text wherever it has none of its own.

#include "app/l10n/app/app_localizations.h"
#include "tests/app/l10n/locale_names.h"
#include "tests/app/l10n/qstring_printer.h"

#include <gtest/gtest.h>

namespace vellora::l10n {
namespace {

// The counts are picked at the edges of the plural rules. Polish uses its singular for exactly 1,
// so 21 takes the same form as 12, while 22 takes the form for endings 2 to 4. Russian goes by the
// last digits: 21 is singular, 3 takes the middle form, and 11 takes the third form although it
// ends in 1. Ukrainian follows the same pattern with 1, 4 and 25.
TEST(TranslationsAccountSettingsShellTest, UnsentChangesOfAnotherAccountChooseTheirForm) {
  const struct {
    const char* locale;
    qint64 count;
    // UTF-8 text; what follows this sentence in the message is not compared, so it can change
    // without touching these rows.
    const char* opening;  // the text up to the end of its first sentence
  } cases[] = {
      {"en", 1, "This computer has 1 change from another account that hasn't been sent yet."},
      {"en", 5, "This computer has 5 changes from another account that haven't been sent yet."},
      {"de", 1,
       "Auf diesem Computer gibt es 1 noch nicht gesendete Änderung eines anderen Kontos."},
      {"de", 2,
       "Auf diesem Computer gibt es 2 noch nicht gesendete Änderungen eines anderen Kontos."},
      {"pl", 1, "Na tym komputerze jest 1 niewysłana zmiana z innego konta."},
      {"pl", 22, "Na tym komputerze są 22 niewysłane zmiany z innego konta."},
      {"pl", 12, "Na tym komputerze jest 12 niewysłanych zmian z innego konta."},
      {"pl", 21, "Na tym komputerze jest 21 niewysłanych zmian z innego konta."},
      {"ru", 21, "На этом компьютере есть 21 неотправленное изменение из другого аккаунта."},
      {"ru", 3, "На этом компьютере есть 3 неотправленных изменения из другого аккаунта."},
      {"ru", 11, "На этом компьютере есть 11 неотправленных изменений из другого аккаунта."},
      {"uk", 1, "На цьому комп'ютері є 1 ненадіслана зміна з іншого облікового запису."},
      {"uk", 4, "На цьому комп'ютері є 4 ненадіслані зміни з іншого облікового запису."},
      {"uk", 25, "На цьому комп'ютері є 25 ненадісланих змін з іншого облікового запису."},
      {"ja", 1, "このコンピュータには、別のアカウントのまだ送信されていない変更が1件あります。"},
      {"tr", 1, "Bu bilgisayarda başka bir hesaba ait, henüz gönderilmemiş 1 değişiklik var."},
      {"eo", 21,
       "Ĉi tiu komputilo havas 21 ŝanĝojn de alia konto, kiuj ankoraŭ ne estas senditaj."},
      {"pt_BR", 2, "Este computador tem 2 alterações de outra conta que ainda não foram enviadas."},
  };
  for (const auto& c : cases) {
    // Several rows share a locale, so a failure needs the count as well to point at one row.
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.count);
    const QString text = app(c.locale)->accountSwitchUnsentChangesMessage(c.count);
    // Decoded before its length is taken: size() then counts UTF-16 units, as left() does, while
    // in bytes a letter such as "Ä" would count twice.
    const QString opening = QString::fromUtf8(c.opening);
    // A message shorter than the opening comes back whole from left(), so it fails the comparison
    // and is printed instead of being read past its end.
    EXPECT_EQ(text.left(opening.size()), opening);
  }
}

TEST(TranslationsAccountSettingsShellTest, ArgumentsLandWhereEachLanguagePutsThem) {
  // An empty argument leaves the literal pieces alone.
  EXPECT_EQ(app("en")->deleteAccountConfirmPrompt(QString()),
            "To confirm, type the account's e-mail: ");
  // French sets a no-break space before the colon. It is written as an escape because in the
  // source it would look like an ordinary space.
  EXPECT_EQ(app("fr")->deleteAccountConfirmPrompt(QStringLiteral("a@b.example")),
            "Pour confirmer, saisissez l'adresse e-mail du compte\u00a0: a@b.example");
  EXPECT_EQ(app("uk")->deviceSignedOutToast(QStringLiteral("Ноутбук")),
            "На пристрої Ноутбук виконано вихід.");
  EXPECT_EQ(app("ja")->themeScheduledDescription(QStringLiteral("8:00"), QStringLiteral("18:00")),
            "8:00から18:00まではライトテーマ、それ以外の時間はダークテーマを自動で使います。");
  // The times arrive already formatted, here with the Finnish point, and are inserted unchanged
  // around an en dash.
  EXPECT_EQ(
      app("fi")->themeScheduledDescription(QStringLiteral("8.00"), QStringLiteral("18.00")),
      "Käyttää automaattisesti vaaleaa teemaa klo 8.00–18.00 ja tummaa teemaa muina aikoina.");
  EXPECT_EQ(app("de")->windowTitle(QStringLiteral("Zeitleiste")), "Zeitleiste — Vellora");
  // The parentheses around the version are the full-width ones and belong to the Japanese text,
  // not to the argument.
  EXPECT_EQ(app("ja")->reportProblemMailSubject(QStringLiteral("0.1.1")),
            "Vellora 0.1.1（コンピュータ）");
  // The argument brings its own parentheses, which must come through as they are.
  EXPECT_EQ(app("tr")->aboutVersion(QStringLiteral("0.1.1 (2)")), "Sürüm: 0.1.1 (2)");
}

// Where the two variants differ, both texts are spelled out. Where they agree, some checks compare
// br with pt directly, so a rewording of the Portuguese text needs no change there.
TEST(TranslationsAccountSettingsShellTest, BrazilianPortugueseKeepsPortugueseWhereItHasNoText) {
  const auto pt = app("pt");
  const auto br = app("pt_BR");
  // Texts of its own: sign in and out, settings and the about item.
  EXPECT_EQ(pt->signInLabel(), "Iniciar sessão");
  EXPECT_EQ(br->signInLabel(), "Entrar");
  EXPECT_EQ(pt->settingsEllipsis(), "Definições…");
  EXPECT_EQ(br->settingsEllipsis(), "Configurações…");
  EXPECT_EQ(br->aboutVellora(), "Sobre o Vellora");
  // Everything else is the Portuguese text.
  EXPECT_EQ(br->accountTitle(), pt->accountTitle());
  EXPECT_EQ(br->themeVariantOcean(), "Oceano");
  EXPECT_EQ(br->quitVellora(), "Sair do Vellora");
  // The fallback has to hold for messages with arguments too, so both sides get the same times.
  EXPECT_EQ(br->themeScheduledDescription(QStringLiteral("08:00"), QStringLiteral("18:00")),
            pt->themeScheduledDescription(QStringLiteral("08:00"), QStringLiteral("18:00")));
}

}  // namespace
}  // namespace vellora::l10n
