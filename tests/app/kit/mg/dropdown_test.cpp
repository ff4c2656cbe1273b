/*
 * Opens a dropdown inside a shown window and checks its menu panel, its label and the choices it
 * reports. The fixture installs the overlay host before the dropdown is built, and the menu
 * appears as a layer of that host. Tests act by mouse, key or accessibility press and then let the
 * event queue settle before they look at the menu.
 */
#include "app/kit/mg/dropdown.h"
#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/overlay_host.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Handling an event can post further ones, so a single pass may leave the menu half way through
// opening or closing.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

enum class Order { newest, oldest, byName };

// The byName value is left out, which lets a test give the dropdown a current value that matches
// no option.
std::vector<MgDropdownOption<Order>> orderOptions() {
  return {{Order::newest, QStringLiteral("Newest first")},
          {Order::oldest, QStringLiteral("Oldest first")}};
}

struct DropdownFixture {
  QWidget window;
  std::vector<Order> changed;
  MgDropdown<Order>* dropdown;

  DropdownFixture(Order value, bool withHandler) {
    window.resize(500, 300);
    OverlayHost::install(&window);
    MgDropdown<Order>::Config config{
        .value = value, .options = orderOptions(), .semanticsLabel = QStringLiteral("Order")};
    // Without a handler the config keeps an empty callback, and that alone makes the dropdown
    // disabled.
    if (withHandler) config.onChanged = [this](const Order& o) { changed.push_back(o); };
    dropdown = new MgDropdown<Order>(std::move(config), &window);
    dropdown->move(40, 40);
    dropdown->resize(dropdown->sizeHint());
    window.show();
    QApplication::setActiveWindow(&window);
    // The focus checks need an active window. EXPECT is used because the ASSERT macros return from
    // the function, which does not compile in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Call this only while the menu is open, since it goes through the panel. The cast relies on
  // every row being an item row, which holds for a menu built from plain options.
  std::vector<MgMenuItemRow::Leading> leadings() const {
    std::vector<MgMenuItemRow::Leading> result;
    for (MgMenuRow* row : dropdown->menuPanel()->rows()) {
      result.push_back(static_cast<MgMenuItemRow*>(row)->leading());
    }
    return result;
  }
};

TEST(MgDropdownTest, OpensUnderTheButtonWithTheCurrentEntryTickedAndFocused) {
  using Leading = MgMenuItemRow::Leading;
  struct Case {
    const char* name;
    Order value;
    QString shown;
    int highlighted;
    std::vector<Leading> leadings;
  };
  const std::vector<Case> cases = {
      {"a matching value", Order::oldest, "Oldest first", 1, {Leading::blank, Leading::check}},
      {"no match", Order::byName, "", 0, {Leading::blank, Leading::blank}},
  };
  for (const Case& c : cases) {
    DropdownFixture f(c.value, true);
    EXPECT_EQ(f.dropdown->shownLabel(), c.shown) << c.name;
    // With its top at 40 and a height of 32, the button has its last pixel row at 71, so the
    // panel's top is expected at 71 + 1 + 2 = 74.
    EXPECT_EQ(f.dropdown->height(), 32) << c.name;
    QTest::mouseClick(f.dropdown, Qt::LeftButton);
    settle();
    MgMenuPanel* panel = f.dropdown->menuPanel();
    ASSERT_NE(panel, nullptr) << c.name;
    EXPECT_EQ(panel->highlighted(), c.highlighted) << c.name;
    EXPECT_EQ(f.leadings(), c.leadings) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), panel) << c.name;
    // 2 px under the button, narrower than a context menu's 300.
    EXPECT_EQ(panel->geometry().top(), f.dropdown->geometry().bottom() + 1 + 2) << c.name;
    EXPECT_EQ(panel->geometry().left(), f.dropdown->geometry().left()) << c.name;
    EXPECT_LT(panel->width(), 300) << c.name;
  }
}

TEST(MgDropdownTest, ChoosingCallsOnceAndClosesAndAPressWhileOpenCloses) {
  DropdownFixture f(Order::newest, true);
  f.dropdown->accessibilityPress();
  settle();
  ASSERT_TRUE(f.dropdown->isMenuOpen());
  // The highlight starts on the current entry, row 0, so one Down reaches "Oldest first" and
  // Return picks it.
  QTest::keyClick(f.dropdown->menuPanel(), Qt::Key_Down);
  QTest::keyClick(f.dropdown->menuPanel(), Qt::Key_Return);
  settle();
  EXPECT_EQ(f.changed, std::vector<Order>{Order::oldest});
  EXPECT_FALSE(f.dropdown->isMenuOpen());
  // The caller has not rebuilt it yet: the button still shows the old choice.
  EXPECT_EQ(f.dropdown->shownLabel(), QStringLiteral("Newest first"));

  f.dropdown->accessibilityPress();
  settle();
  ASSERT_TRUE(f.dropdown->isMenuOpen());
  f.dropdown->accessibilityPress();
  settle();
  EXPECT_FALSE(f.dropdown->isMenuOpen());

  // A click on the button while its menu is open closes it for good.
  QTest::mouseClick(f.dropdown, Qt::LeftButton);
  settle();
  ASSERT_TRUE(f.dropdown->isMenuOpen());
  // The menu must not be closed by the press and then opened again by the rest of the same click.
  QTest::mouseClick(f.dropdown, Qt::LeftButton);
  settle();
  EXPECT_FALSE(f.dropdown->isMenuOpen());
  // Still the one choice from the start: closing the menu without picking an entry reports
  // nothing.
  EXPECT_EQ(f.changed.size(), 1u);
}

TEST(MgDropdownTest, WithoutAHandlerItIsDisabledAndNeverOpens) {
  DropdownFixture f(Order::newest, false);
  EXPECT_TRUE(f.dropdown->states() & MgState::disabled);
  EXPECT_EQ(f.dropdown->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(f.dropdown, Qt::LeftButton);
  f.dropdown->accessibilityPress();
  settle();
  EXPECT_FALSE(f.dropdown->isMenuOpen());
  // An empty layer list shows that neither the click nor the accessibility press put anything into
  // the host.
  EXPECT_EQ(OverlayHost::of(&f.window)->layers().size(), 0u);
}

}  // namespace
