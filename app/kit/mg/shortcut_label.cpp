/*
 * Turns a platform shortcut into the text shown to the user. shortcutLabel picks the form for the
 * platform, adds the marks or words of its modifiers in a fixed order and ends with the key's
 * text. That text comes from keyText, which looks in the label table first and falls back to Qt's
 * key name.
 */
#include "app/kit/mg/shortcut_label.h"

#include <QKeySequence>
#include <QStringList>

namespace vellora::kit {

const std::vector<ShortcutKeyLabel>& shortcutKeyLabels() {
  // A function-local static: the lambda runs once, on the first call, and the returned reference
  // stays valid until the program's statics are destroyed.
  static const std::vector<ShortcutKeyLabel> rows = [] {
    const QString minus = QStringLiteral("\u2212");  // the minus sign, not a hyphen
    const QString ret = QStringLiteral("\u23CE");
    // Each row gives the key, the keypad flag, the Apple symbol and the word used elsewhere. Plus
    // and Minus appear twice, and a search by key alone stops at the first, so keep the labels of
    // both rows the same.
    return std::vector<ShortcutKeyLabel>{
        {Qt::Key_Return, false, ret, QStringLiteral("Enter")},
        {Qt::Key_Enter, false, ret, QStringLiteral("Enter")},
        {Qt::Key_Escape, false, QStringLiteral("\u238B"), QStringLiteral("Esc")},
        {Qt::Key_Tab, false, QStringLiteral("\u21E5"), QStringLiteral("Tab")},
        {Qt::Key_Backspace, false, QStringLiteral("\u232B"), QStringLiteral("Backspace")},
        {Qt::Key_Delete, false, QStringLiteral("\u2326"), QStringLiteral("Del")},
        {Qt::Key_Space, false, QStringLiteral("Space"), QStringLiteral("Space")},
        {Qt::Key_Up, false, QStringLiteral("\u2191"), QStringLiteral("\u2191")},
        {Qt::Key_Down, false, QStringLiteral("\u2193"), QStringLiteral("\u2193")},
        {Qt::Key_Left, false, QStringLiteral("\u2190"), QStringLiteral("\u2190")},
        {Qt::Key_Right, false, QStringLiteral("\u2192"), QStringLiteral("\u2192")},
        {Qt::Key_Home, false, QStringLiteral("\u2196"), QStringLiteral("Home")},
        {Qt::Key_End, false, QStringLiteral("\u2198"), QStringLiteral("End")},
        {Qt::Key_PageUp, false, QStringLiteral("\u21DE"), QStringLiteral("PgUp")},
        {Qt::Key_PageDown, false, QStringLiteral("\u21DF"), QStringLiteral("PgDn")},
        {Qt::Key_Menu, false, QStringLiteral("Menu"), QStringLiteral("Menu")},
        {Qt::Key_Plus, false, QStringLiteral("+"), QStringLiteral("+")},
        {Qt::Key_Equal, false, QStringLiteral("="), QStringLiteral("=")},
        {Qt::Key_Minus, false, minus, minus},
        {Qt::Key_Plus, true, QStringLiteral("+"), QStringLiteral("+")},
        {Qt::Key_Minus, true, minus, minus},
        {Qt::Key_Comma, false, QStringLiteral(","), QStringLiteral(",")},
        {Qt::Key_Period, false, QStringLiteral("."), QStringLiteral(".")},
        {Qt::Key_Slash, false, QStringLiteral("/"), QStringLiteral("/")},
        {Qt::Key_Backslash, false, QStringLiteral("\\"), QStringLiteral("\\")},
        {Qt::Key_BracketLeft, false, QStringLiteral("["), QStringLiteral("[")},
        {Qt::Key_BracketRight, false, QStringLiteral("]"), QStringLiteral("]")},
        {Qt::Key_Semicolon, false, QStringLiteral(";"), QStringLiteral(";")},
        {Qt::Key_QuoteDbl, false, QStringLiteral("'"), QStringLiteral("'")},
        {Qt::Key_QuoteLeft, false, QStringLiteral("`"), QStringLiteral("`")},
    };
  }();
  return rows;
}

namespace {

// Returns the first row whose key matches, without looking at the keypad flag. Escape gives its
// symbol for Apple and "Esc" otherwise.
QString keyText(Qt::Key key, bool apple) {
  for (const ShortcutKeyLabel& row : shortcutKeyLabels()) {
    if (row.key == key) return apple ? row.symbol : row.word;
  }
  // PortableText is Qt's untranslated form, so these names do not change with the user's language.
  const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
  return name.size() == 1 ? name.toUpper() : name;
}

}  // namespace

QString shortcutLabel(const PlatformShortcut& shortcut, MgTargetPlatform platform) {
  const bool apple = isAppleTarget(platform);
  const KeyActivator& a = shortcut.formFor(platform);
  if (apple) {
    // No separator goes between the marks: Control, Alt and Delete give ⌃⌥⌦ here and Ctrl+Alt+Del
    // in the other form.
    QString text;
    if (a.control) text += QStringLiteral("\u2303");
    if (a.alt) text += QStringLiteral("\u2325");
    if (a.shift) text += QStringLiteral("\u21E7");
    if (a.meta) text += QStringLiteral("\u2318");
    return text + keyText(a.key, true);
  }
  QStringList parts;
  if (a.control) parts << QStringLiteral("Ctrl");
  if (a.alt) parts << QStringLiteral("Alt");
  if (a.shift) parts << QStringLiteral("Shift");
  if (a.meta) parts << QStringLiteral("Win");
  parts << keyText(a.key, false);
  // The join puts "+" only between parts, so a key without modifiers stands alone ("Esc"), while
  // Shift with the Plus key reads "Shift++".
  return parts.join(u'+');
}

}  // namespace vellora::kit
