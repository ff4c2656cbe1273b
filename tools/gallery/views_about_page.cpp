/*
 * Shows the about, release notes, credits and licences dialogs next to each other, together with
 * the more page and a release notes list that keeps loading. The page builds nothing until its
 * first show event, which fills the grid and then runs a short event loop so that the started
 * coroutines can make progress. One samples object, a child of the page, holds the clock, timers
 * and toasts that the views share. The localization scope is attached before the page is returned,
 * so it is in place when the views are built.
 */
#include "app/core/clock.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/activity_indicator.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/qf/font_family.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/shell/licence_registry.h"
#include "app/views/settings/credits_view.h"
#include "app/views/settings/more_page.h"
#include "app/views/settings/release_notes_view.h"
#include "tools/gallery/dialog_stage.h"
#include "tools/gallery/gallery_pages.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

// The order of the members matters: the timers are built on the clock and the toasts on the
// timers, so each has to come after the one it uses.
struct AboutSamples : QObject {
  core::ManualClock clock;
  ManualTimerScheduler timers{clock};
  MgToastController toasts{timers};
  views::AboutLinks links() {
    // The link handler finishes at once with false and opens nothing, so a click in the gallery
    // has no effect outside it.
    return {toasts, [](QUrl) -> QCoro::Task<bool> { co_return false; }};
  }
};

QList<views::ReleaseNoteVersion> sampleNotes() {
  views::ReleaseNoteVersion newer{
      QStringLiteral("0.1.1"), QDateTime(QDate(2026, 12, 18), QTime(0, 0)), {}};
  // Notes are keyed by language code; "en" matches the locale that the page and the loading list
  // are given.
  newer.notes[QStringLiteral("en")] = {
      {QStringLiteral("The timeline, calendar and folders open from the sidebar."),
       QStringLiteral("Settings now open from the window: appearance, gallery, privacy and "
                      "folders, with a long line that wraps under its own text and not under "
                      "the bullet."),
       QStringLiteral("New About window, with credits and licences.")}};
  views::ReleaseNoteVersion older{
      QStringLiteral("0.1.0"), QDateTime(QDate(2026, 11, 27), QTime(0, 0)), {}};
  older.notes[QStringLiteral("en")] = {{QStringLiteral("First release.")}};
  return {newer, older};
}

// Lets a dialog's coroutine run on without anyone waiting for it. A QCoro task starts at once, and
// destroying the task object does not stop a suspended coroutine. Its end and any exception go
// unnoticed here.
void startDetached(QCoro::Task<> task) {
  Q_UNUSED(task);
}

class AboutSamplesPage final : public QWidget {
 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (built_) return;
    // Set before building, because the loop below delivers events: another show event arriving
    // during it would otherwise build the page a second time.
    built_ = true;
    build();
    // Blocks the show event for 300 ms while timers and queued events are still handled, so
    // dialogs that finish opening asynchronously are there when the call returns.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  void build() {
    // The registry is a shared instance, while this page can be built more than once. The static
    // initialiser runs a single time per process, so the licences are not registered again.
    static const bool registered = [] {
      shell::registerAppLicences(shell::LicenceRegistry::instance(), kitAssetDir());
      shell::registerPackageLicences(shell::LicenceRegistry::instance(), kitAssetDir());
      return true;
    }();
    Q_UNUSED(registered);
    auto* samples = new AboutSamples;
    // The callbacks below keep the bare pointer, so the object has to live as long as the page
    // that holds the stages.
    samples->setParent(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(24);
    grid->addWidget(new DialogStage(QSize(520, 560),
                                    [samples](QWidget* opener) {
                                      startDetached(views::showAbout(opener, samples->links()));
                                    }),
                    0, 0);
    grid->addWidget(
        new DialogStage(QSize(680, 560),
                        [](QWidget* opener) {
                          startDetached(views::showReleaseNotes(
                              opener, []() -> QCoro::Task<QList<views::ReleaseNoteVersion>> {
                                co_return sampleNotes();
                              }));
                        }),
        0, 1);

    // The more page as the settings show it, and a release notes list still loading.
    auto* side = new QWidget(this);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    auto* more = new views::MorePage(samples->links(), side);
    more->setFixedWidth(420);
    column->addWidget(more);
    auto* loading = new views::WhatsNewView(
        {QStringLiteral("en"), {}, {}},
        []() -> QCoro::Task<QList<views::ReleaseNoteVersion>> {
          // An hour is far longer than the 300 ms loop above, so the list stays in its loading
          // state. The lambda captures nothing, which matters for a coroutine: captures live in
          // the lambda object, not in the coroutine's own frame.
          co_await QCoro::sleepFor(std::chrono::hours(1));
          co_return {};
        },
        side);
    loading->setFixedWidth(420);
    column->addWidget(loading);
    column->addStretch(1);
    grid->addWidget(side, 0, 2);

    // Spans columns 0 and 1, since 960 wide would not fit under the 520 of the first stage alone;
    // the licences take column 2.
    grid->addWidget(new DialogStage(QSize(960, 720),
                                    [samples](QWidget* opener) {
                                      startDetached(views::showCredits(opener, samples->links()));
                                    }),
                    1, 0, 1, 2);
    grid->addWidget(
        new DialogStage(QSize(560, 720),
                        [](QWidget* opener) { startDetached(views::showLicences(opener)); }),
        1, 2);
  }

  bool built_ = false;
};

}  // namespace

QWidget* buildViewsAboutPage() {
  auto* page = new AboutSamplesPage;
  // The width is the widest stage of each column, 520 + 680 + 560, plus four gaps of 24 for two
  // margins and two spacings: 1856. The height is 560 + 720 plus three such gaps: 1352.
  page->setMinimumSize(520 + 680 + 560 + 96, 560 + 720 + 72);
  new l10n::LocalizationScope(page, l10n::appLocalizationDelegates(), l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  return page;
}

}  // namespace vellora::gallery
