// The links that open outside the app: the launcher's answer, its errors, the toasts and
// log lines of the view actions, and addresses that keep their special characters.

#include "app/views/settings/external_links.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/shell/data_folder.h"
#include "app/shell/external_url_opener.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/settings/fake_url_opener.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace vellora;
using namespace vellora::views;
using vellora::testing::await;
using vellora::testing::LogCapture;

using vellora::views::testing::FakeOpener;
using vellora::views::testing::LauncherBroken;

namespace {

// The order of the members matters: the timers hold the clock and the toasts hold the timers, so
// each is built after, and destroyed before, what it refers to.
struct LinkRig {
  vellora::testing::EnglishRoot root;
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  kit::MgToastController toasts{timers};
  FakeOpener opener;
  QStringList shownToasts() const {
    QStringList texts;
    for (const kit::MgToast& t : *toasts.toasts()) texts << t.message;
    return texts;
  }
};

TEST(ExternalLinksTest, TheViewActionsToastAndLogByTheLaunchersAnswer) {
  struct Case {
    FakeOpener::Answer answer;
    QStringList toasts;
    QStringList log;
  };
  // A refusal only toasts, while a throw toasts the same text and also writes a log line. That
  // line names the exception's class, not its message or the address.
  const Case cases[] = {
      {FakeOpener::Answer::opens, {}, {}},
      {FakeOpener::Answer::refuses, {"Couldn't open the link."}, {}},
      {FakeOpener::Answer::throws,
       {"Couldn't open the link."},
       {"configurações: falha ao abrir um link: LauncherBroken"}},
  };
  for (const Case& c : cases) {
    LinkRig rig;
    rig.opener.answer = c.answer;
    LogCapture log;
    await(openSettingsLink(rig.opener.open(), QUrl("https://vellora.example/community"),
                           &rig.root.window, rig.toasts));
    EXPECT_EQ(rig.shownToasts(), c.toasts);
    EXPECT_EQ(log.lines, c.log);
  }

  LinkRig credits;
  credits.opener.answer = FakeOpener::Answer::throws;
  LogCapture log;
  await(openCreditsLink(credits.opener.open(), QUrl("https://www.qt.io"), &credits.root.window,
                        credits.toasts));
  EXPECT_EQ(log.lines, QStringList{"créditos: falha ao abrir um link: LauncherBroken"});
}

TEST(ExternalLinksTest, AViewThatIsGoneShowsNothing) {
  LinkRig rig;
  rig.opener.answer = FakeOpener::Answer::refuses;
  // The window is the parent, but the test deletes the view early through the unique_ptr; Qt then
  // takes it off the parent's list and sets the QPointer to null.
  auto view = std::make_unique<QWidget>(&rig.root.window);
  QPointer<QWidget> pointer = view.get();
  bool released = false;
  // Answers false, which would toast if the view were still there. The closure has a name because
  // the coroutine reaches its captures through it until it ends.
  ExternalUrlOpen slow = [&](QUrl) -> QCoro::Task<bool> {
    while (!released) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return false;
  };
  // The call runs up to the sleep in slow and stops there. The view has to go before released is
  // set, or the answer would still find it.
  auto running = openSettingsLink(slow, QUrl("https://vellora.example"), pointer, rig.toasts);
  view.reset();
  released = true;
  await(std::move(running));
  EXPECT_TRUE(rig.shownToasts().isEmpty());
}

TEST(ExternalLinksTest, TheDataFolderOpensAsAFileAddressOrToastsAtOnceWithoutTheHook) {
  LinkRig rig;
  // With no provider there is no folder to show, so the opener is never called and the toast has
  // its own text.
  shell::setDataFolderProvider({});
  await(showDataFolder(rig.opener.open(), &rig.root.window, rig.toasts));
  EXPECT_TRUE(rig.opener.urls.isEmpty());
  EXPECT_EQ(rig.shownToasts(), QStringList{"Couldn't open the data folder."});

  // Read as address text, "#" would start a fragment and "?" a query, and the path would be cut
  // short; the round trip below shows that it is built as a local file.
  const QString folder = "/tmp/Vellora data #1 & co?";
  shell::setDataFolderProvider([folder] { return folder; });
  await(showDataFolder(rig.opener.open(), &rig.root.window, rig.toasts));
  ASSERT_EQ(rig.opener.urls.size(), 1);
  EXPECT_TRUE(rig.opener.urls[0].isLocalFile());
  EXPECT_EQ(rig.opener.urls[0].toLocalFile(), folder);
  // The provider is set for the whole process, so it is taken back for the tests that follow.
  shell::setDataFolderProvider({});
}

TEST(ExternalLinksTest, AMailSubjectKeepsItsSpecialCharacters) {
  const QUrl report = mailLink("feedback@vellora.example", "Vellora 0.1.1 (Computer)");
  EXPECT_EQ(report.toString(QUrl::FullyEncoded),
            "mailto:feedback@vellora.example?subject=Vellora%200.1.1%20(Computer)");
  // An unencoded "&" would end the subject and "#" would end the query, so comparing the decoded
  // value shows that each was encoded.
  const QString tricky = "Help #2 & a = b? 100%";
  const QUrl url = mailLink("a@b.example", tricky);
  EXPECT_EQ(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded), tricky);
}

TEST(ExternalLinksTest, TheOpenerAnswersFalseWhenTheLauncherThrows) {
  // The opener turns the exception into false, so its callers see a refusal.
  shell::ExternalUrlOpener throwing([](const QUrl&) -> bool { throw LauncherBroken(); });
  EXPECT_FALSE(await(throwing.openExternalUrl(QUrl("https://vellora.example"))));
  shell::ExternalUrlOpener opening([](const QUrl&) { return true; });
  EXPECT_TRUE(await(opening.openExternalUrl(QUrl("https://vellora.example"))));
}

}  // namespace
