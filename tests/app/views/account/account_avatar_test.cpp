// The avatar's initial and what it draws without a photo, in English and Turkish.

#include "app/views/account/account_avatar.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/views/account/account_initial.h"
#include "tests/app/views/account/account_harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

using namespace vellora;
using namespace vellora::views;
using vellora::views::testing::AccountHarness;

namespace {

// One row for both tests: `name`, `email` and `language` go in, `initial` must come out. A
// `nullopt` initial means the account offers no letter, though it still counts as signed in.
struct InitialCase {
  const char* what;
  std::optional<QString> name;
  std::optional<QString> email;
  QString language;
  std::optional<QString> initial;
};

// Built on the first call and shared by reference afterwards. The emoji rows expect several code
// points back as one initial: a wave plus its skin tone, or three people held together by joiners.
// Taking the first `QChar` would split them.
const std::vector<InitialCase>& initialCases() {
  static const std::vector<InitialCase> cases = {
      {"name", QString("  ana maria "), QString("x@y.z"), "en", QString("A")},
      {"emoji and a skin tone", QString::fromUtf8("\U0001F44B\U0001F3FD Bea"), std::nullopt, "en",
       QString::fromUtf8("\U0001F44B\U0001F3FD")},
      {"family emoji", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467 us"),
       std::nullopt, "en", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
      {"turkish i", QString("ilker"), std::nullopt, "tr", QString::fromUtf8("\u0130")},
      {"azerbaijani i", QString("ilham"), std::nullopt, "az", QString::fromUtf8("\u0130")},
      {"english i", QString("ilker"), std::nullopt, "en", QString("I")},
      {"spaces-only name", QString("   "), QString(" zoe@x.org"), "en", QString("Z")},
      {"neither", std::nullopt, QString(""), "en", std::nullopt},
  };
  return cases;
}

TEST(AccountInitialTest, FirstGraphemeOfNameElseEmailUpperCased) {
  for (const InitialCase& c : initialCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(accountInitial(c.name, c.email, c.language), c.initial);
  }
}

// A window root in `language` whose avatar is drawn for each case; with VELLORA_GRAB_DIR set
// the pictures are written there.
TEST(AccountAvatarTest, DrawsTheInitialOrThePersonIconAndNothingWhenSignedOut) {
  const QString grabs = qEnvironmentVariable("VELLORA_GRAB_DIR");
  for (const InitialCase& c : initialCases()) {
    SCOPED_TRACE(c.what);
    QWidget window;
    new l10n::LocalizationScope(&window, l10n::appLocalizationDelegates(),
                                l10n::appSupportedLocales(), l10n::LocaleId{c.language, {}, {}});
    AccountHarness account(cloud::AccountUser{"0123456789abcdef", c.name, c.email});
    auto* avatar = new AccountAvatar(account.service, account.photos, 48, &window);
    // `c.initial` is only right for the language asked for. If the scope settled on another one,
    // the row is left to AccountInitialTest, which needs no scope.
    if (l10n::LocalizationScope::nearest(avatar)->locale().language != c.language) continue;
    EXPECT_EQ(avatar->initial(), c.initial);
    // The row with neither name nor email also expects `placeholder`: `empty` is kept for the
    // signed-out case below.
    EXPECT_EQ(avatar->shows(), kit::AccountAvatar::Shows::placeholder);
    const QImage picture = avatar->grab().toImage();
    // The tile inside its rounded corners, and a glyph on it.
    const QColor tile = picture.pixelColor(24, 2);
    EXPECT_NE(picture.pixelColor(0, 0), tile);
    int marked = 0;
    for (int y = 12; y < 36; ++y) {
      for (int x = 12; x < 36; ++x) marked += picture.pixelColor(x, y) != tile ? 1 : 0;
    }
    EXPECT_GT(marked, 10) << "no initial or icon drawn";
    if (!grabs.isEmpty()) {
      QDir().mkpath(grabs);
      picture.save(grabs + "/avatar-" + QString(c.what).replace(' ', '-') + ".png");
    }
  }
  // Without an account nothing is drawn, but the widget must keep the size it was given.
  AccountHarness signedOut(std::nullopt);
  QWidget window;
  auto* empty = new AccountAvatar(signedOut.service, signedOut.photos, 28, &window);
  EXPECT_EQ(empty->shows(), kit::AccountAvatar::Shows::empty);
  EXPECT_EQ(empty->size(), QSize(28, 28));
}

}  // namespace
