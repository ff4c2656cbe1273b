/*
 * Supplies the Esperanto names and patterns that the date formatter uses for "eo" once
 * registerEsperantoDateFormats has run. The two tables work together: a skeleton picks a pattern,
 * and the pattern's letters pick names from the symbol lists.
 */
#include "app/l10n/esperanto_dates.h"

namespace vellora::l10n {

// Entries are found by position: months start with January, weekdays with Sunday. A list of
// another length makes the registration throw. The named fields have to stay in the order
// DateSymbols declares them, or the code doesn't compile.
DateSymbols esperantoDateSymbols() {
  return DateSymbols{
      .localeName = QStringLiteral("eo"),
      .eras = {u"aK"_qs, u"pK"_qs},
      .eraNames = {u"antaŭ Kristo"_qs, u"post Kristo"_qs},
      .narrowMonths = {u"J"_qs, u"F"_qs, u"M"_qs, u"A"_qs, u"M"_qs, u"J"_qs, u"J"_qs, u"A"_qs,
                       u"S"_qs, u"O"_qs, u"N"_qs, u"D"_qs},
      .months = {u"januaro"_qs, u"februaro"_qs, u"marto"_qs, u"aprilo"_qs, u"majo"_qs, u"junio"_qs,
                 u"julio"_qs, u"aŭgusto"_qs, u"septembro"_qs, u"oktobro"_qs, u"novembro"_qs,
                 u"decembro"_qs},
      .shortMonths = {u"jan"_qs, u"feb"_qs, u"mar"_qs, u"apr"_qs, u"maj"_qs, u"jun"_qs, u"jul"_qs,
                      u"aŭg"_qs, u"sep"_qs, u"okt"_qs, u"nov"_qs, u"dec"_qs},
      .weekdays = {u"dimanĉo"_qs, u"lundo"_qs, u"mardo"_qs, u"merkredo"_qs, u"ĵaŭdo"_qs,
                   u"vendredo"_qs, u"sabato"_qs},
      .shortWeekdays = {u"di"_qs, u"lu"_qs, u"ma"_qs, u"me"_qs, u"ĵa"_qs, u"ve"_qs, u"sa"_qs},
      .narrowWeekdays = {u"D"_qs, u"L"_qs, u"M"_qs, u"M"_qs, u"Ĵ"_qs, u"V"_qs, u"S"_qs},
      .shortQuarters = {u"K1"_qs, u"K2"_qs, u"K3"_qs, u"K4"_qs},
      .quarters = {u"1-a kvaronjaro"_qs, u"2-a kvaronjaro"_qs, u"3-a kvaronjaro"_qs,
                   u"4-a kvaronjaro"_qs},
      .amPms = {u"atm"_qs, u"ptm"_qs},
  };
}

// Fields standing alone use the stand-alone letters: "MMMM" maps to LLLL and "E" to ccc. Quoted
// parts are literal text; without quotes the a in 'a' would print the am/pm mark and the d in 'de'
// the day. For 5 March, "MMMMd" gives "la 5-a de marto". Skeletons with j need an entry, since j
// asks for the locale's preferred hour and is not itself a pattern letter.
DatePatterns esperantoDatePatterns() {
  // Every hour skeleton, the 12-hour ones included, maps to a 24-hour pattern.
  return DatePatterns{
      {u"d"_qs, u"d"_qs},
      {u"E"_qs, u"ccc"_qs},
      {u"Ed"_qs, u"E d"_qs},
      {u"Ehm"_qs, u"E HH:mm"_qs},
      {u"EHm"_qs, u"E HH:mm"_qs},
      {u"Ehms"_qs, u"E HH:mm:ss"_qs},
      {u"EHms"_qs, u"E HH:mm:ss"_qs},
      {u"Gy"_qs, u"y G"_qs},
      {u"GyMMM"_qs, u"MMM y G"_qs},
      {u"GyMMMd"_qs, u"d MMM y G"_qs},
      {u"GyMMMEd"_qs, u"E, d MMM y G"_qs},
      {u"h"_qs, u"HH"_qs},
      {u"H"_qs, u"HH"_qs},
      {u"hm"_qs, u"HH:mm"_qs},
      {u"Hm"_qs, u"HH:mm"_qs},
      {u"hms"_qs, u"HH:mm:ss"_qs},
      {u"Hms"_qs, u"HH:mm:ss"_qs},
      {u"hmsv"_qs, u"HH:mm:ss v"_qs},
      {u"Hmsv"_qs, u"HH:mm:ss v"_qs},
      {u"hmv"_qs, u"HH:mm v"_qs},
      {u"Hmv"_qs, u"HH:mm v"_qs},
      {u"j"_qs, u"HH"_qs},
      {u"jm"_qs, u"HH:mm"_qs},
      {u"jms"_qs, u"HH:mm:ss"_qs},
      {u"jmv"_qs, u"HH:mm v"_qs},
      {u"jmz"_qs, u"HH:mm z"_qs},
      {u"jz"_qs, u"HH z"_qs},
      {u"m"_qs, u"m"_qs},
      {u"ms"_qs, u"mm:ss"_qs},
      {u"s"_qs, u"s"_qs},
      {u"v"_qs, u"v"_qs},
      {u"z"_qs, u"z"_qs},
      {u"zzzz"_qs, u"zzzz"_qs},
      {u"ZZZZ"_qs, u"ZZZZ"_qs},
      {u"M"_qs, u"L"_qs},
      {u"Md"_qs, u"MM-dd"_qs},
      {u"MEd"_qs, u"E, MM-dd"_qs},
      {u"MMM"_qs, u"LLL"_qs},
      {u"MMMM"_qs, u"LLLL"_qs},
      {u"MMMd"_qs, u"d MMM"_qs},
      {u"MMMEd"_qs, u"E, d MMM"_qs},
      {u"MMMMd"_qs, u"'la' d-'a' 'de' MMMM"_qs},
      {u"MMMMEEEEd"_qs, u"EEEE, 'la' d-'a' 'de' MMMM"_qs},
      {u"y"_qs, u"y"_qs},
      {u"yM"_qs, u"y-MM"_qs},
      {u"yMd"_qs, u"y-MM-dd"_qs},
      {u"yMEd"_qs, u"E, y-MM-dd"_qs},
      {u"yMMM"_qs, u"MMM y"_qs},
      {u"yMMMd"_qs, u"d MMM y"_qs},
      {u"yMMMEd"_qs, u"E, d MMM y"_qs},
      {u"yMMMM"_qs, u"MMMM y"_qs},
      {u"yMMMMd"_qs, u"'la' d-'a' 'de' MMMM y"_qs},
      {u"yMMMMEEEEd"_qs, u"EEEE, 'la' d-'a' 'de' MMMM y"_qs},
      {u"yQQQ"_qs, u"QQQ y"_qs},
      {u"yQQQQ"_qs, u"QQQQ y"_qs},
      {u"Q"_qs, u"Q"_qs},
      {u"QQQ"_qs, u"QQQ"_qs},
      {u"QQQQ"_qs, u"QQQQ"_qs},
  };
}

// Run this before making any "eo" formatter, because earlier ones keep ICU's own data. The name
// has to equal the one inside the symbols, or registerDateLocale throws. Running it again replaces
// the entry with an equal one.
void registerEsperantoDateFormats() {
  registerDateLocale(QStringLiteral("eo"), esperantoDatePatterns(), esperantoDateSymbols());
}

}  // namespace vellora::l10n
