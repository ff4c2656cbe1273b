/*
 * Checks the library's notices, empty and failure panels and inspector rows, mostly for what they
 * leave out: an optional part that was not supplied has to be absent, not merely blank. Widgets
 * are built under a window that carries the English texts, then found by object name or accessor
 * and pressed through their accessibility entry point. The callbacks count their runs in local
 * variables.
 */
#include "app/kit/mg/button.h"
#include "app/kit/mg/empty_state.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/inspector_property.h"
#include "app/kit/mg/interactive.h"
#include "app/kit/mg/library_panels.h"
#include "app/kit/mg/notice_banner.h"
#include "app/kit/mg/styled_label.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vellora::kit;
namespace l10n = vellora::l10n;

namespace {

// A window with the app's English texts, as the library window has.
class NoticesTest : public ::testing::Test {
 protected:
  // Runs before each test creates its widgets, so those parented to the window can look up their
  // texts from it.
  void SetUp() override {
    new l10n::LocalizationScope(&window, l10n::appLocalizationDelegates(),
                                l10n::appSupportedLocales(), l10n::LocaleId{u"en"_qs, {}, {}});
  }
  // Expected wording is read through the same lookup the widgets' texts come from, so a changed
  // translation does not break a test.
  std::shared_ptr<const l10n::AppLocalizations> texts() const {
    return l10n::AppLocalizations::of(&window);
  }
  QWidget window;
};

TEST_F(NoticesTest, NoticeShowsItsActionOnlyWithLabelAndCallback) {
  const struct {
    const char* what;
    std::optional<QString> label;
    bool callback;
    bool button;
  } cases[] = {
      {"label and callback", QStringLiteral("Locate"), true, true},
      {"label without callback", QStringLiteral("Locate"), false, false},
      {"callback without label", std::nullopt, true, false},
      {"neither", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    int actions = 0;
    int dismissals = 0;
    // The banner lives on the stack although it has a parent. It is destroyed before the window
    // and takes itself off the window's child list, so it is not deleted twice. A null callback
    // becomes an empty std::function, which must hide the button even when there is a label.
    MgNoticeBanner banner(
        QStringLiteral("Pictures is unavailable"), QfIcons::warning, [&] { ++dismissals; }, c.label,
        c.callback ? std::function<void()>([&] { ++actions; }) : nullptr, &window);
    auto* action = banner.findChild<MgButton*>(QStringLiteral("section-notice-action"));
    EXPECT_EQ(action != nullptr, c.button) << c.what;
    if (action) {
      action->accessibilityPress();
      EXPECT_EQ(actions, 1) << c.what;
    }
    auto* dismiss = banner.findChild<MgIconButton*>(QStringLiteral("section-notice-dismiss"));
    ASSERT_NE(dismiss, nullptr) << c.what;
    EXPECT_EQ(dismiss->sizeHint(), QSize(24, 24));
    EXPECT_EQ(dismiss->tooltip(), texts()->dismissNotice());
    // Dismissing works in all four cases, since it does not depend on the optional action.
    dismiss->accessibilityPress();
    EXPECT_EQ(dismissals, 1) << c.what;
  }
}

TEST_F(NoticesTest, EmptyPanelOffersAddFolderOnlyWithoutFolders) {
  int adds = 0;
  // The first argument says whether the library has folders. It decides both the icon and whether
  // the button to add one exists.
  LibraryEmptyPanel none(
      false, [&] { ++adds; }, &window);
  auto* add = none.findChild<MgButton*>(QStringLiteral("empty-add-folder"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->kind(), MgButtonKind::primary);
  EXPECT_EQ(none.emptyState()->iconView()->icon(), QfIcons::image);
  add->accessibilityPress();
  EXPECT_EQ(adds, 1);

  LibraryEmptyPanel some(
      true, [&] { ++adds; }, &window);
  EXPECT_EQ(some.findChild<MgButton*>(QStringLiteral("empty-add-folder")), nullptr);
  EXPECT_EQ(some.emptyState()->iconView()->icon(), QfIcons::folder);
  EXPECT_EQ(some.emptyState()->actionRow(), nullptr);
}

TEST_F(NoticesTest, FailedPanelRetriesEveryTime) {
  int retries = 0;
  LibraryFailedPanel failed([&] { ++retries; }, &window);
  // Pressing three times shows that the retry handler is neither used up nor dropped after the
  // first attempt.
  for (int i = 0; i < 3; ++i) failed.retryButton()->accessibilityPress();
  EXPECT_EQ(retries, 3);
  EXPECT_TRUE(failed.retryButton()->hasPress());
  EXPECT_EQ(failed.emptyState()->titleLabel()->text(), texts()->libraryOpenFailedTitle());
}

TEST_F(NoticesTest, EmptyStateShowsOnlyWhatItIsGiven) {
  MgEmptyState bare(QStringLiteral("Nothing here"), std::nullopt, QfIcons::image, {}, &window);
  EXPECT_EQ(bare.messageLabel(), nullptr);
  EXPECT_EQ(bare.actionRow(), nullptr);
  // The heading role lets a screen reader user jump to the title.
  QAccessibleInterface* title = QAccessible::queryAccessibleInterface(bare.titleLabel());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->role(), QAccessible::Heading);

  // Actions wrap onto a second run when the column is too narrow for both.
  auto* a = new MgButton(QStringLiteral("A rather long first action"), [] {});
  auto* b = new MgButton(QStringLiteral("A second long action"), [] {});
  MgEmptyState full(QStringLiteral("Title"), QStringLiteral("Message"), QfIcons::image, {a, b},
                    &window);
  window.show();
  full.resize(320, 400);
  full.show();
  // Positions are only meaningful once the layout has run, so pending events are handled before y
  // is compared.
  QApplication::processEvents();
  EXPECT_GT(b->y(), a->y());
  // The text column has its own width limit, apart from the width the panel is given.
  EXPECT_LE(full.titleLabel()->parentWidget()->width(), MgEmptyState::kMaxWidth);
}

TEST_F(NoticesTest, InspectorValueWithTapReadsAsLabelAndValue) {
  int taps = 0;
  InspectorProperty linked(
      QStringLiteral("Folder"), QStringLiteral("Trips"), [&] { ++taps; }, false, &window);
  ASSERT_NE(linked.link(), nullptr);
  // Label and value are joined into one name, so a screen reader hears what the link stands for
  // and not just "Trips".
  EXPECT_EQ(linked.link()->semanticsLabel(), QStringLiteral("Folder: Trips"));
  EXPECT_TRUE(linked.valueView()->font().underline());
  linked.link()->accessibilityPress();
  EXPECT_EQ(taps, 1);

  // The empty callback selects the plain form: no link and no underline, but text that can be
  // selected with the mouse.
  InspectorProperty plain(QStringLiteral("Size"), QStringLiteral("2.4 MB"), {}, false, &window);
  EXPECT_EQ(plain.link(), nullptr);
  EXPECT_FALSE(plain.valueView()->font().underline());
  EXPECT_TRUE(plain.valueView()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
