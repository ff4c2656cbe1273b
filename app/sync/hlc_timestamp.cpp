/*
 * Writes stamps as fixed-width text and reads them back, with one shared pattern deciding what
 * counts as a stamp.
 */
#include "app/sync/hlc_timestamp.h"

namespace vellora::sync {

const QRegularExpression& hlcPattern() {
  static const QRegularExpression pattern(kHlcPatternText.toString());
  return pattern;
}

bool isHlcText(QStringView text) {
  // The length check keeps "$" from accepting a text that ends in a line break.
  constexpr qsizetype kLength = 13 + 1 + 4 + 1 + 32;
  return text.size() == kLength && hlcPattern().match(text.toString()).hasMatch();
}

QString HlcTimestamp::toText() const {
  // The zero padding makes text order follow number order: millis 5 and counter 10 start
  // "0000000000005-000a-".
  return QStringLiteral("%1-%2-%3")
      .arg(millis, 13, 10, QLatin1Char('0'))
      .arg(counter, 4, 16, QLatin1Char('0'))
      .arg(node);
}

std::optional<HlcTimestamp> HlcTimestamp::parse(QStringView text) {
  // The slices below rely on this check: 51 characters, counter at 14, node at 19.
  if (!isHlcText(text)) return std::nullopt;
  return HlcTimestamp{text.first(13).toLongLong(), text.sliced(14, 4).toInt(nullptr, 16),
                      text.sliced(19).toString()};
}

HlcTimestamp HlcTimestamp::zero() {
  return {0, 0, QString(32, u'0')};
}

}  // namespace vellora::sync
