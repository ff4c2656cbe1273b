/*
 * Follows keyboard shortcuts from their written form to the action they trigger. A shortcut
 * carries one key combination for Apple platforms and one for the others, and both the label and
 * the key matching choose between them. In the key tests a press is looked up in a map that yields
 * an intent name, and a second table turns that name into a callback, so a counter proves the
 * whole path. A property on the window or root widget switches to the Apple form, which lets both
 * forms run in one process.
 */
#include "app/kit/mg/interactive.h"
#include "app/kit/mg/platform_shortcuts.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/kit/mg/shortcut_text.h"
#include "app/kit/qf/palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// The four flags are positional: control, shift, alt, meta. Swapping two still compiles and
// changes the shortcut.
KeyActivator keys(Qt::Key key, bool control, bool shift, bool alt, bool meta) {
  return KeyActivator{key, control, shift, alt, meta};
}

// A shortcut made from one key gets Command on Apple and Ctrl elsewhere; its flags are shift, then
// alt. Made from two activators, it uses the first for Apple and the second elsewhere, so "close
// window" reads ⇧⌘W or Alt+F4. The order of the marks is fixed: ⌃⌥⇧⌘ for Apple, and Ctrl, Alt,
// Shift, Win for the rest.
TEST(ShortcutLabelTest, BothFormsOfEachCase) {
  const struct {
    const char* what;
    PlatformShortcut shortcut;
    const char* apple;
    const char* other;
  } cases[] = {
      {"command shift K", PlatformShortcut(Qt::Key_K, true), "⇧⌘K", "Ctrl+Shift+K"},
      {"delete", PlatformShortcut(Qt::Key_Delete), "⌘⌦", "Ctrl+Del"},
      {"page down", PlatformShortcut(Qt::Key_PageDown), "⌘⇟", "Ctrl+PgDn"},
      {"minus is the minus sign", PlatformShortcut(Qt::Key_Minus), "⌘\u2212", "Ctrl+\u2212"},
      {"function key keeps Qt's name", PlatformShortcut(Qt::Key_F11), "⌘F11", "Ctrl+F11"},
      {"alt and shift in their order", PlatformShortcut(Qt::Key_A, true, true), "⌥⇧⌘A",
       "Ctrl+Alt+Shift+A"},
      {"two families, every mark",
       PlatformShortcut(keys(Qt::Key_W, true, true, true, true),
                        keys(Qt::Key_F4, true, true, true, true)),
       "⌃⌥⇧⌘W", "Ctrl+Alt+Shift+Win+F4"},
      {"close window",
       PlatformShortcut(keys(Qt::Key_W, false, true, false, true),
                        keys(Qt::Key_F4, false, false, true, false)),
       "⇧⌘W", "Alt+F4"},
      {"enter", PlatformShortcut(Qt::Key_Return), "⌘⏎", "Ctrl+Enter"},
      {"backslash", PlatformShortcut(Qt::Key_Backslash), "⌘\\", "Ctrl+\\"},
      {"arrows are the same in both", PlatformShortcut(Qt::Key_Up), "⌘↑", "Ctrl+↑"},
      {"new album", PlatformShortcut::newAlbum(), "⌘N", "Ctrl+N"},
      {"add folder", PlatformShortcut::addFolder(), "⇧⌘O", "Ctrl+Shift+O"},
  };
  // macOS must agree with iOS, and Linux with Windows, so each row is checked four times against
  // two texts.
  for (const auto& c : cases) {
    EXPECT_EQ(shortcutLabel(c.shortcut, MgTargetPlatform::macOS), QString::fromUtf8(c.apple))
        << c.what;
    EXPECT_EQ(shortcutLabel(c.shortcut, MgTargetPlatform::iOS), QString::fromUtf8(c.apple))
        << c.what;
    EXPECT_EQ(shortcutLabel(c.shortcut, MgTargetPlatform::linuxDesktop), QString::fromUtf8(c.other))
        << c.what;
    EXPECT_EQ(shortcutLabel(c.shortcut, MgTargetPlatform::windows), QString::fromUtf8(c.other))
        << c.what;
  }
}

TEST(ShortcutLabelTest, TableHasThirtyRowsInOrder) {
  const auto& rows = shortcutKeyLabels();
  // This has to be an ASSERT: on a shorter table the test stops here instead of reading rows[28]
  // past the end.
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows.front().key, Qt::Key_Return);
  EXPECT_EQ(rows[1].key, Qt::Key_Enter);
  EXPECT_EQ(rows.back().key, Qt::Key_QuoteLeft);
  EXPECT_EQ(rows[28].word, QStringLiteral("'"));
}

// A window with a line edit inside MgPlatformShortcuts that counts the add-folder action.
struct ShortcutFixture {
  QWidget window;
  QLineEdit* edit = nullptr;
  MgPlatformShortcuts* shortcuts = nullptr;
  int addFolder = 0;
  int selectAll = 0;

  explicit ShortcutFixture(bool apple) {
    // Set before the shortcuts widget exists, so that widget starts out under the right platform.
    if (apple) window.setProperty(kApplePlatformProperty, true);
    auto* content = new QWidget;
    edit = new QLineEdit(content);
    edit->setText(QStringLiteral("trip"));
    // The map holds intent names only; the functions come with the actions below, and the strings
    // must match on both sides. Ctrl+A is bound as well because a line edit wants it for itself.
    auto bindings = std::make_shared<PlatformShortcutBindings>(PlatformShortcutBindings{
        {PlatformShortcut::addFolder(), QStringLiteral("addFolder")},
        {PlatformShortcut(Qt::Key_A), QStringLiteral("selectAll")},
    });
    shortcuts = new MgPlatformShortcuts(bindings,
                                        {{QStringLiteral("addFolder"), [this] { ++addFolder; }},
                                         {QStringLiteral("selectAll"), [this] { ++selectAll; }}},
                                        content, &window);
    window.resize(300, 200);
    window.show();
  }

  // The event goes straight to the target, so neither focus nor an active window is needed.
  // sendEvent() returns after delivery, and the counters can be read at once.
  void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
  }
};

// The same two presses are sent under each platform and must give opposite results. On the
// non-Apple side the counter stays at 1 after the Meta form and after a press without Shift, so
// modifiers have to match exactly.
TEST(PlatformShortcutsTest, EachPlatformFiresOnlyItsOwnForm) {
  const Qt::KeyboardModifiers controlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const Qt::KeyboardModifiers metaShift = Qt::MetaModifier | Qt::ShiftModifier;
  {
    ShortcutFixture f(/*apple=*/false);
    f.press(f.shortcuts, Qt::Key_O, controlShift);
    EXPECT_EQ(f.addFolder, 1);
    f.press(f.shortcuts, Qt::Key_O, metaShift);
    EXPECT_EQ(f.addFolder, 1);
    f.press(f.shortcuts, Qt::Key_O, Qt::ControlModifier);  // Shift is required
    EXPECT_EQ(f.addFolder, 1);
  }
  {
    ShortcutFixture f(/*apple=*/true);
    f.press(f.shortcuts, Qt::Key_O, controlShift);
    EXPECT_EQ(f.addFolder, 0);
    f.press(f.shortcuts, Qt::Key_O, metaShift);
    EXPECT_EQ(f.addFolder, 1);
  }
}

// One press and two auto-repeats make 3. The press with the keypad flag makes 4, so that flag must
// be left out when the modifiers are compared.
TEST(PlatformShortcutsTest, RepeatsFireAndNumLockDoesNotMatter) {
  ShortcutFixture f(false);
  const Qt::KeyboardModifiers controlShift = Qt::ControlModifier | Qt::ShiftModifier;
  f.press(f.shortcuts, Qt::Key_O, controlShift);
  f.press(f.shortcuts, Qt::Key_O, controlShift, /*repeat=*/true);
  f.press(f.shortcuts, Qt::Key_O, controlShift, /*repeat=*/true);
  EXPECT_EQ(f.addFolder, 3);
  f.press(f.shortcuts, Qt::Key_O, controlShift | Qt::KeypadModifier);
  EXPECT_EQ(f.addFolder, 4);
}

TEST(PlatformShortcutsTest, KeysBubbleFromTheFocusedChildButALineEditKeepsItsOwn) {
  ShortcutFixture f(false);
  f.edit->setFocus();
  QApplication::processEvents();
  // Unhandled by the line edit, the press reaches the bindings.
  QTest::keyClick(f.edit, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.addFolder, 1);
  // The line edit claims Ctrl+A for itself: it selects its text and the binding stays silent.
  f.edit->deselect();
  // The selection was cleared just before, so the selected text checked below can only come from
  // this key press.
  QTest::keyClick(f.edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.selectAll, 0);
  EXPECT_EQ(f.edit->selectedText(), QStringLiteral("trip"));
}

// Keys travel from the focused widget up through its parents. With the focused child deleted, they
// would start at the window, which lies above the shortcuts widget, and the bindings would not see
// them unless that widget takes the focus.
TEST(PlatformShortcutsTest, AFocusedChildThatGoesHandsTheFocusBackToTheBindings) {
  ShortcutFixture f(false);
  QApplication::setActiveWindow(&f.window);
  f.edit->setFocus();
  ASSERT_TRUE(f.edit->hasFocus());
  delete f.edit;
  f.edit = nullptr;
  // Waits instead of checking at once, since the focus may be handed back in a later turn of the
  // event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.shortcuts->hasFocus(); }));
  // Keys sent to the window as the platform sends them reach the bindings again.
  QTest::keyClick(f.window.windowHandle(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.addFolder, 1);
}

TEST(PlatformShortcutsTest, AnIntentWithoutActionLeavesTheKeyUnhandled) {
  ShortcutFixture f(false);
  // An empty function in the table counts as no action, just like a missing entry would.
  f.shortcuts->setActions({{QStringLiteral("addFolder"), nullptr}});
  // Built here and not through press(), which keeps its event to itself: the accepted flag has to
  // be read afterwards. An unaccepted press can still be used by a parent.
  QKeyEvent event(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(f.shortcuts, &event);
  EXPECT_FALSE(event.isAccepted());
}

// The scope compares the shared pointer and not the contents: setting the same map is silent,
// while a copy with equal contents notifies once.
TEST(PlatformShortcutsTest, ScopeNotifiesOnlyForAnotherMapObject) {
  QWidget host;
  auto map = std::make_shared<const PlatformShortcutBindings>();
  PlatformShortcutScope* scope = PlatformShortcutScope::install(&host, map);
  int changes = 0;
  QObject::connect(scope, &PlatformShortcutScope::changed, [&] { ++changes; });
  scope->setBindings(map);
  EXPECT_EQ(changes, 0);
  scope->setBindings(std::make_shared<const PlatformShortcutBindings>(*map));  // equal, new
  EXPECT_EQ(changes, 1);
  // Declared after the host, so it is destroyed first and has left its parent before the parent
  // deletes its children.
  QWidget child(&host);
  EXPECT_EQ(PlatformShortcutScope::of(&child), scope->bindings());
}

TEST(ShortcutTextTest, LabelFollowsThePlatformInSecondaryTwelvePixelText) {
  QWidget root;
  auto* text = new MgShortcutText(PlatformShortcut::newAlbum(), std::nullopt, &root);
  EXPECT_EQ(text->text(), QStringLiteral("Ctrl+N"));
  // Set on the parent after the text was built; the next read must already give the Apple form.
  root.setProperty(kApplePlatformProperty, true);
  EXPECT_EQ(text->text(), QStringLiteral("⌘N"));
  const QfTextStyle style = text->effectiveStyle();
  EXPECT_EQ(style.size, 12.0);
  EXPECT_EQ(style.color, QfPalette::of(text).secondaryText());
}

// In a proportional font a 1 can be narrower than an 8 or a 0. The measured width must treat
// digits alike, so that key labels line up from row to row.
TEST(ShortcutTextTest, DigitsKeepOneWidth) {
  QFont font;
  font.setPixelSize(12);
  EXPECT_DOUBLE_EQ(tabularTextWidth(QStringLiteral("Ctrl+1"), font),
                   tabularTextWidth(QStringLiteral("Ctrl+8"), font));
  EXPECT_DOUBLE_EQ(tabularTextWidth(QStringLiteral("F11"), font),
                   tabularTextWidth(QStringLiteral("F00"), font));
}

}  // namespace
