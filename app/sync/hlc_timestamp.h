#pragma once

// A stamp of the hybrid logical clock. Stamps travel and are stored only as their fixed-width
// text (13 decimal digits of milliseconds, "-", 4 lower-case hex digits of counter, "-", the
// 32-hex node id), so ordering two stamps is comparing two texts. Plain value; any thread.

#include "app/core/value.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>
#include <tuple>

namespace vellora::sync {

// The exact shape of a stamp's text; nothing around it, no upper-case hex, no other widths.
inline constexpr QStringView kHlcPatternText = u"^\\d{13}-[0-9a-f]{4}-[0-9a-f]{32}$";
const QRegularExpression& hlcPattern();
bool isHlcText(QStringView text);

struct HlcTimestamp {
  qint64 millis = 0;
  int counter = 0;  // 0 to 65,535
  QString node;

  QString toText() const;
  QString toString() const { return toText(); }
  // The stamp of a text matching hlcPattern; none for any other text.
  static std::optional<HlcTimestamp> parse(QStringView text);
  // Orders below every stamp a clock issues.
  static HlcTimestamp zero();

  auto fields() const { return std::tie(millis, counter, node); }
  VELLORA_VALUE(HlcTimestamp)
  friend std::strong_ordering operator<=>(const HlcTimestamp& a, const HlcTimestamp& b) {
    return a.toText().compare(b.toText()) <=> 0;
  }
};

}  // namespace vellora::sync
