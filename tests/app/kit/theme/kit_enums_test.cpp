/*
 * Pins the names, the order and the stored text of the kit's enums. For each enum one shared
 * helper compares the member list with a literal one, then writes every member out and reads it
 * back in both the short and the qualified form. A second test covers the rules of the reader
 * itself on one enum. Since the names are what the text form consists of, a renamed member would
 * no longer be read from text written before.
 */
#include "app/kit/theme/kit_enums.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace vellora::kit {
namespace {

using core::enumFromText;
using core::enumName;
using core::enumText;
using core::enumValues;

// Collects the member names in the order enumValues gives them, so that a whole enum can be
// compared with one list.
template <typename E>
QStringList namesOf() {
  QStringList names;
  for (E value : enumValues<E>()) names << enumName(value);
  return names;
}

// Every member survives both stored forms; anything else reads as unset.
template <typename E>
void expectRoundTrips(const QString& typeName, const QStringList& members) {
  // The checks run once per enum from the same lines, so the trace is what tells which enum
  // failed.
  SCOPED_TRACE(typeName.toStdString());
  EXPECT_EQ(core::enumTypeName<E>(), typeName);
  // Compares order and count as well as names: adding, removing or moving a member fails here
  // until the list in the test is changed too.
  EXPECT_EQ(namesOf<E>(), members);
  for (E value : enumValues<E>()) {
    // The full form is the type name without its namespace, a dot and the member, as in
    // QfThemeMode.dark.
    EXPECT_EQ(enumText(value), typeName + QLatin1Char('.') + enumName(value));
    EXPECT_EQ(enumFromText<E>(enumText(value)), value);
    EXPECT_EQ(enumFromText<E>(enumName(value)), value);
  }
  EXPECT_EQ(enumFromText<E>(u"notAMember"), std::nullopt);
  EXPECT_EQ(enumFromText<E>(u""), std::nullopt);
  // A type name that ends in its dot leaves an empty member name, which must read as unset and not
  // as the first member.
  EXPECT_EQ(enumFromText<E>(typeName + QLatin1Char('.')), std::nullopt);
}

// The lists are written out by hand and not derived from the enums, otherwise a rename would
// change both sides and go unnoticed.
TEST(KitEnumsTest, MembersInOrderAndRoundTrips) {
  expectRoundTrips<QfButtonSizeType>("QfButtonSizeType", {"xxs"});
  expectRoundTrips<QfExtraTopSpacingTitlePosition>("QfExtraTopSpacingTitlePosition",
                                                   {"bottomLeft"});
  // The typography tests loop over this enum and expect 12 font files, so a new family here needs
  // its four weights there too.
  expectRoundTrips<QfFontFamily>("QfFontFamily", {"notoSans", "ibmPlexSans", "manrope"});
  expectRoundTrips<QfHandedness>("QfHandedness", {"rightHanded"});
  expectRoundTrips<QfIconRendering>("QfIconRendering", {"raster", "vector"});
  expectRoundTrips<QfMonthCalendarView>("QfMonthCalendarView", {"month"});
  expectRoundTrips<QfPaddingSize>("QfPaddingSize", {"l", "xs"});
  expectRoundTrips<QfSwitchSize>("QfSwitchSize", {"xs"});
  expectRoundTrips<QfThemeMode>("QfThemeMode", {"light", "dark", "system", "scheduled"});
  expectRoundTrips<QfThemeVariant>(
      "QfThemeVariant",
      {"standard", "ocean",    "sage",       "lavender", "peach",     "rose",  "mint",
       "sand",     "sky",      "terracotta", "mist",     "midnight",  "abyss", "forest",
       "wine",     "amethyst", "amber",      "petrol",   "chocolate", "slate", "moss"});
  expectRoundTrips<QfWeekFirstDay>("QfWeekFirstDay", {"sunday", "monday"});
  expectRoundTrips<MgButtonKind>("MgButtonKind", {"primary", "secondary", "text"});
  expectRoundTrips<MgDialogSize>("MgDialogSize", {"small", "medium", "large"});
  expectRoundTrips<MgGridMove>(
      "MgGridMove", {"left", "right", "up", "down", "home", "end", "pageUp", "pageDown"});
  expectRoundTrips<MgPopoverPlacement>("MgPopoverPlacement", {"below"});
  expectRoundTrips<MgProvidedMenuItemType>(
      "MgProvidedMenuItemType", {"about", "quit", "services", "hide", "hideOthers", "showAll",
                                 "minimize", "zoom", "bringAllToFront", "toggleFullScreen"});
  expectRoundTrips<MgTitleBarStyle>("MgTitleBarStyle", {"hidden"});
  expectRoundTrips<MgToastKind>("MgToastKind", {"info", "success", "error"});
}

TEST(KitEnumsTest, ReaderTakesTheTextAfterTheLastDot) {
  EXPECT_EQ(enumText(QfWeekFirstDay::monday), QStringLiteral("QfWeekFirstDay.monday"));
  // What stands before the last dot is not compared with the type name, so a longer package path
  // is accepted. Without a dot the whole text is the member name, which is why the bare type name
  // finds nothing. Spaces are not trimmed.
  const struct {
    const char16_t* text;
    std::optional<QfWeekFirstDay> expected;
  } cases[] = {
      {u"QfWeekFirstDay.monday", QfWeekFirstDay::monday},
      {u"monday", QfWeekFirstDay::monday},
      {u"some.package.QfWeekFirstDay.sunday", QfWeekFirstDay::sunday},
      {u"QfWeekFirstDay.Monday", std::nullopt},  // names are case-sensitive
      {u"QfWeekFirstDay.monday ", std::nullopt},
      {u"QfWeekFirstDay", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // expected is an optional, so a text that must be refused is compared with nullopt in the same
    // line as the good ones.
    EXPECT_EQ(enumFromText<QfWeekFirstDay>(c.text), c.expected);
  }
}

}  // namespace
}  // namespace vellora::kit
