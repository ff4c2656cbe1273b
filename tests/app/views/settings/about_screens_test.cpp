// The release notes dialog, the "more" page, About, Credits and Licences as the user sees them:
// over a window in a chosen language, with a fake opener that opens, refuses or throws.

#include "app/core/clock.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/about_dialog.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/picker_row.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/qf/font_family.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/shell/data_folder.h"
#include "app/shell/licence_registry.h"
#include "app/views/settings/credits_view.h"
#include "app/views/settings/more_page.h"
#include "app/views/settings/release_notes_view.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/settings/fake_url_opener.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace vellora;
using namespace vellora::views;
using vellora::testing::await;
using vellora::testing::LogCapture;
using vellora::testing::spinUntil;

using vellora::views::testing::FakeOpener;
using vellora::views::testing::LauncherBroken;

namespace {

// A shown window in one language, with the overlay host the dialogs open on.
struct Screen {
  // Declaration order matters here: the timers are built on the clock and the toasts on the
  // timers, so each must come after what it uses. Members are destroyed in reverse, so the window
  // goes last. A view declared after a Screen in a test is gone before any of them.
  QWidget window;
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  kit::MgToastController toasts{timers};
  FakeOpener opener;

  // The localization scope is attached to the window before any view is built under it. Tests read
  // their expected wording through the same window, so both sides use one language.
  explicit Screen(l10n::LocaleId locale = {QStringLiteral("en"), {}, {}}) {
    new l10n::LocalizationScope(&window, l10n::appLocalizationDelegates(),
                                l10n::appSupportedLocales(), locale);
    window.resize(1000, 760);
    kit::OverlayHost::install(&window);
    window.show();
  }
  // Asks for the top modal again after each finish(), so stacked dialogs are closed from the top
  // down. The loop ends only because finish() takes a layer off the stack.
  ~Screen() {
    while (kit::OverlayLayer* top = kit::OverlayHost::of(&window)->topModal()) top->finish();
    // Members are destroyed after this body, so events left by the closing dialogs still run while
    // the window, toasts and timers exist.
    settle();
  }
  // Several passes, because an event handled in one pass can post others that only the next pass
  // delivers.
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  AboutLinks links() { return AboutLinks{toasts, opener.open()}; }
  // Null both when no modal is open and when the top layer is not a dialog route, since
  // qobject_cast passes null through.
  kit::MgDialogRoute* top() const {
    return qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&window)->topModal());
  }
  QStringList shownToasts() const {
    QStringList texts;
    for (const kit::MgToast& t : *toasts.toasts()) texts << t.message;
    return texts;
  }
};

// Reads each item as a marker label followed by a text label. The text is returned as it stands,
// so leading spaces stay visible to the comparison.
QStringList bulletsOf(const QWidget* view) {
  QStringList bullets;
  for (const QWidget* item : view->findChildren<QWidget*>(QStringLiteral("release-notes-item"))) {
    const auto labels = item->findChildren<kit::MgStyledLabel*>();
    EXPECT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.value(0)->text(), QStringLiteral("• "));
    bullets << labels.value(1)->text();
  }
  return bullets;
}

QStringList datesOf(const QWidget* view) {
  QStringList dates;
  for (const auto* label : view->findChildren<kit::MgStyledLabel*>("release-notes-date")) {
    dates << label->text();
  }
  return dates;
}

// The list is captured by value, so it outlives the caller's argument. A lambda coroutine reads
// captures through its closure, not from its own frame. That holds here because the task runs to
// co_return without suspending; a co_await placed before the read would require the closure to be
// kept alive.
ReleaseNotesLoad fixed(QList<ReleaseNoteVersion> versions) {
  return [versions]() -> QCoro::Task<QList<ReleaseNoteVersion>> { co_return versions; };
}

TEST(ReleaseNotesViewTest, ShowsTheLocalesBulletsAndDatesInGermanAndBrazilianPortuguese) {
  // Three languages on one version show the choice: pt_BR finds its own "Grade mais rápida" and
  // not the plain pt "Grelha mais rápida", while German has no entry and falls back to the two
  // English bullets.
  ReleaseNoteVersion june{"0.1.1", QDateTime(QDate(2024, 6, 1), QTime(0, 0)), {}};
  june.notes["pt_BR"] = {{"Grade mais rápida"}};
  june.notes["pt"] = {{"Grelha mais rápida"}};
  june.notes["en"] = {{"Faster grid", "  Calendar"}};
  // Neither the locale nor English: not shown, and no empty message either.
  const ReleaseNoteVersion french{
      "0.1.0", QDateTime(QDate(2024, 5, 1), QTime(0, 0)), {{"fr", {{"Grille"}}}}};
  struct Case {
    l10n::LocaleId locale;
    QStringList bullets;
    QString date;
  };
  // The date follows the view's locale even where the bullets fall back: the German case expects
  // English bullets under "1. Juni 2024".
  const Case cases[] = {
      {{"de", {}, {}}, {"Faster grid", "  Calendar"}, "1. Juni 2024"},
      {{"pt", {}, "BR"}, {"Grade mais rápida"}, "1 de junho de 2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.toString().toStdString());
    Screen screen(c.locale);
    WhatsNewView view(c.locale, fixed({june, french}), &screen.window);
    // Loading is asynchronous. Before it ends, the check that no empty message exists could pass
    // without proving anything.
    ASSERT_TRUE(spinUntil([&] { return view.isLoaded(); }));
    EXPECT_EQ(bulletsOf(&view), c.bullets);
    EXPECT_EQ(datesOf(&view), QStringList{c.date});
    EXPECT_EQ(view.findChild<QWidget*>("release-notes-empty"), nullptr);
    // Two versions go in and one block comes out, so the French one is dropped whole instead of
    // leaving a heading with no bullets.
    EXPECT_EQ(view.findChildren<QWidget*>(QRegularExpression("^release-notes-version-")).size(), 1);
  }
}

TEST(ReleaseNotesViewTest, NoVersionsShowTheEmptyMessageInTheLanguage) {
  Screen screen({"de", {}, {}});
  WhatsNewView view({"de", {}, {}}, fixed({}), &screen.window);
  ASSERT_TRUE(spinUntil([&] { return view.isLoaded(); }));
  auto* empty = view.findChild<kit::MgStyledLabel*>("release-notes-empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), l10n::AppLocalizations::of(&screen.window)->releaseNotesEmpty());
  // The check above reads both sides from the same localizations and would also pass if German
  // fell back to English. Ruling out the English sentence closes that gap.
  EXPECT_NE(empty->text(), QStringLiteral("There are no release notes yet."));
}

TEST(ReleaseNotesViewTest, TheDialogShowsTheShippedNotesWithOneCloseButton) {
  Screen screen({"pt", {}, "BR"});
  // The task is kept, not awaited: the dialog is already open when the call returns, and the task
  // ends only once it is closed.
  auto showing = showReleaseNotes(&screen.window);
  ASSERT_NE(screen.top(), nullptr);
  auto* dialog = qobject_cast<kit::MgDialog*>(screen.top()->dialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleLabel()->text(),
            l10n::AppLocalizations::of(&screen.window)->releaseNotes());
  EXPECT_EQ(dialog->dialogSize(), kit::MgDialogSize::medium);
  ASSERT_EQ(dialog->buttons().size(), 1u);
  auto* view = dialog->findChild<WhatsNewView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(spinUntil([&] { return view->isLoaded(); }));
  // The file beside the binaries holds Brazilian notes for this version.
  EXPECT_FALSE(bulletsOf(view).isEmpty());
  EXPECT_TRUE(bulletsOf(view).first().startsWith("A linha do tempo"));
  dialog->buttons()[0]->accessibilityPress();
  // Must follow the press. Awaited earlier, it would wait for a close that nothing else in the
  // test triggers.
  await(std::move(showing));
  EXPECT_EQ(screen.top(), nullptr);
}

kit::MgPickerRow* rowOf(QWidget* page, const QString& key) {
  auto* row = page->findChild<kit::MgPickerRow*>(key);
  EXPECT_NE(row, nullptr) << key.toStdString();
  return row;
}

TEST(MorePageTest, ListsItsRowsInOrderWithTheBuildsVersionAndAddresses) {
  Screen screen;
  MorePage page(screen.links(), &screen.window);
  QStringList keys;
  // The whole list is compared, so a missing, extra or moved row fails. The order is the one in
  // which findChildren meets the rows in the object tree, not their painted position.
  for (const auto* row : page.findChildren<kit::MgPickerRow*>()) keys << row->objectName();
  EXPECT_EQ(keys, (QStringList{"settings-more-about", "settings-more-release-notes",
                               "settings-more-credits", "settings-more-licenses",
                               "settings-more-community", "settings-more-report",
                               "settings-more-website", "settings-more-data-folder"}));
  // The label is the path without its outer slashes: "/r/vellora/" becomes "r/vellora", and the
  // host is left out.
  EXPECT_EQ(MorePage::communityLabel(QUrl("https://community.example/r/vellora/")), "r/vellora");

  rowOf(&page, "settings-more-report")->accessibilityPress();
  ASSERT_TRUE(spinUntil([&] { return !screen.opener.urls.isEmpty(); }));
  EXPECT_EQ(screen.opener.urls[0].scheme(), "mailto");
  // Compared in encoded form, because QUrl's default string form turns %20 back into a space. Only
  // the ending is checked, which leaves the mail address free to change.
  EXPECT_TRUE(screen.opener.urls[0]
                  .toString(QUrl::FullyEncoded)
                  .endsWith("?subject=Vellora%200.1.1%20(Computer)"));
}

TEST(MorePageTest, LinksThatDoNotOpenToastAndLogOnlyWhatThrew) {
  struct Case {
    const char* row;
    FakeOpener::Answer answer;
    QStringList log;
  };
  // A refusal is an ordinary answer and leaves the log empty; an exception adds exactly one line
  // naming what was thrown. The user sees the same toast in both cases.
  const Case cases[] = {
      {"settings-more-community", FakeOpener::Answer::refuses, {}},
      {"settings-more-website",
       FakeOpener::Answer::throws,
       {"configurações: falha ao abrir um link: LauncherBroken"}},
      {"settings-more-report", FakeOpener::Answer::refuses, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Screen screen;
    screen.opener.answer = c.answer;
    MorePage page(screen.links(), &screen.window);
    LogCapture log;
    rowOf(&page, c.row)->accessibilityPress();
    // The log is read as soon as a toast exists, so in the throwing case its line has to be
    // written no later than the toast.
    ASSERT_TRUE(spinUntil([&] { return !screen.shownToasts().isEmpty(); }));
    EXPECT_EQ(screen.shownToasts(), QStringList{"Couldn't open the link."});
    EXPECT_EQ(log.lines, c.log);
  }
}

TEST(MorePageTest, WithoutTheDataFolderHookTheToastShowsAtOnce) {
  Screen screen;
  // An empty function stands for having no provider at all.
  shell::setDataFolderProvider({});
  MorePage page(screen.links(), &screen.window);
  rowOf(&page, "settings-more-data-folder")->accessibilityPress();
  // A few event passes are enough here, with no waiting for a condition: the toast must not depend
  // on a slow answer from elsewhere.
  Screen::settle();
  EXPECT_TRUE(screen.opener.urls.isEmpty());
  EXPECT_EQ(screen.shownToasts(), QStringList{"Couldn't open the data folder."});
}

TEST(AboutTest, CreditsOpenAboveTheAboutDialogAndCloseBackToIt) {
  Screen screen;
  auto showing = showAbout(&screen.window, screen.links());
  auto* about = screen.top() ? qobject_cast<kit::MgAboutDialog*>(screen.top()->dialog()) : nullptr;
  ASSERT_NE(about, nullptr);
  QStringList texts;
  // The dialog's wording is spread over label texts and the accessible names of other widgets, so
  // both go into one list. The checks then ask only whether a text occurs, not where.
  for (const auto* label : about->findChildren<QLabel*>()) texts << label->text();
  for (const auto* line : about->findChildren<QWidget*>()) texts << line->accessibleName();
  EXPECT_TRUE(texts.contains("Vellora"));
  EXPECT_TRUE(texts.contains("Version 0.1.1 (2)"));
  EXPECT_TRUE(texts.contains("Marrowgate 1.11.0 · Quenfield 2.16.1"));
  ASSERT_EQ(about->linkButtons().size(), 1u);
  about->linkButtons()[0]->accessibilityPress();
  Screen::settle();
  // The top layer is read again after the press, since Credits now lies above About and the
  // earlier pointer still means the lower dialog.
  auto* credits = qobject_cast<kit::MgDialog*>(screen.top()->dialog());
  ASSERT_NE(credits, nullptr);
  EXPECT_NE(credits->findChild<CreditsView*>(), nullptr);
  EXPECT_EQ(credits->dialogSize(), kit::MgDialogSize::large);
  credits->buttons()[0]->accessibilityPress();
  Screen::settle();
  // Compares pointers, not just types: closing Credits must uncover the same About dialog, not a
  // newly built one.
  EXPECT_EQ(screen.top() ? screen.top()->dialog() : nullptr, about);
  about->closeButton()->accessibilityPress();
  await(std::move(showing));
}

TEST(CreditsTest, EveryCreditedPackageHasARowAndItsShippedLicenceText) {
  Screen screen;
  CreditsView credits(screen.links(), &screen.window, &screen.window);
  for (const shell::CreditedPackage& package : shell::creditedPackages()) {
    SCOPED_TRACE(package.name.toStdString());
    EXPECT_NE(credits.findChild<kit::MgPickerRow*>("credit-" + package.name), nullptr);
    // The licence is opened from the asset folder itself, so a package listed without its file
    // stops the test at that name.
    QFile licence(kit::kitAssetDir() + u'/' + package.licenceFile);
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    // More than 100 bytes rules out an empty file or a one-word stub.
    EXPECT_GT(licence.size(), 100);
    EXPECT_TRUE(package.page.isValid() && package.page.scheme() == "https");
  }
  EXPECT_NE(credits.findChild<QWidget*>("credits-libmpv-note"), nullptr);
  EXPECT_NE(credits.findChild<kit::MgPickerRow*>("credits-licenses"), nullptr);

  // Set after the view has taken its opener, so the test relies on the answer being read when a
  // link is opened.
  screen.opener.answer = FakeOpener::Answer::throws;
  LogCapture log;
  credits.findChild<kit::MgPickerRow*>("credit-Qt")->accessibilityPress();
  ASSERT_TRUE(spinUntil([&] { return !screen.shownToasts().isEmpty(); }));
  // The address is recorded even though the opener throws, which shows that the press reached it
  // with the package's page.
  EXPECT_EQ(screen.opener.urls, QList<QUrl>{QUrl("https://www.qt.io")});
  EXPECT_EQ(log.lines, QStringList{"créditos: falha ao abrir um link: LauncherBroken"});
}

TEST(CreditsTest, EveryLicenceEntryNamesCreditedPackagesAndHasText) {
  shell::LicenceRegistry registry;
  // Both calls fill the same registry, so the counts below cover the two sources together.
  shell::registerAppLicences(registry, kit::kitAssetDir());
  shell::registerPackageLicences(registry, kit::kitAssetDir());
  QStringList named;
  for (const auto& entry : registry.entries()) {
    SCOPED_TRACE(entry.packages.join(",").toStdString());
    EXPECT_FALSE(entry.readText().trimmed().isEmpty());
    // Appends each name separately, because one licence entry can cover several packages.
    named << entry.packages;
  }
  for (const shell::CreditedPackage& package : shell::creditedPackages()) {
    // Exactly one: 0 means a credited package has no licence entry, 2 means it is listed twice.
    EXPECT_EQ(named.count(package.name), 1) << package.name.toStdString();
  }

  Screen screen;
  LicencesView view(registry, &screen.window);
  const auto texts = view.findChildren<QLabel*>("license-text");
  // One text label per entry, so an entry that the view leaves out shows up as a difference in the
  // counts.
  ASSERT_EQ(texts.size(), static_cast<qsizetype>(registry.entries().size()));
  for (const QLabel* text : texts) EXPECT_FALSE(text->text().isEmpty());
}

}  // namespace
