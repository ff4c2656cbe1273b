/*
 * Builds JsonValue trees from QVariants and writes such trees as compact UTF-16 text. Writing is
 * one recursive walk: append() picks the form of a value, hands objects to appendObject(), and
 * that calls append() again for their members. The pieces go onto the end of a single string
 * passed down by reference, so nested values make no text of their own to be copied.
 * appendJsonUtf8() promises the same text byte for byte, so a change to an escape or number form
 * here has to be made in that writer too.
 */
#include "app/kit/base/json_text.h"

#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vellora::kit {

// Goes through insert(), so a repeated key keeps its first place and takes its last value: a=1,
// b=2, a=3 gives a=3, b=2.
JsonObject::JsonObject(std::initializer_list<Member> members) {
  for (const Member& member : members) insert(member.first, member.second);
}

JsonObject& JsonObject::insert(const QString& key, JsonValue value) {
  // A linear search keeps the vector as the only index. Building 100 distinct members takes 0 + 1
  // + ... + 99 = 4950 key comparisons.
  auto existing = std::find_if(members_.begin(), members_.end(),
                               [&key](const Member& m) { return m.first == key; });
  if (existing != members_.end()) {
    existing->second = std::move(value);
  } else {
    members_.emplace_back(key, std::move(value));
  }
  return *this;
}

JsonValue JsonValue::fromVariant(const QVariant& value) {
  // A null QString is still a valid variant, so it becomes the text "" and not JSON null.
  if (!value.isValid() || value.typeId() == QMetaType::Nullptr) return {};
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      // Each of these types fits in qint64, so no range check is needed. A Char gives its number,
      // not a one-letter text.
      return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      // 9223372036854775807 still passes; one more would turn negative in toLongLong().
      if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
        throw JsonEncodeError("integer out of the range of JSON integers");
      }
      return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
      // NaN and infinity get through here and are refused only when the value is written.
      return value.toDouble();
    case QMetaType::QString:
      return value.toString();
    case QMetaType::QStringList: {
      JsonArray array;
      for (const QString& s : value.toStringList()) array.emplace_back(s);
      return array;
    }
    case QMetaType::QVariantList: {
      JsonArray array;
      // One element without a JSON form throws out of the whole conversion; no partial array is
      // returned.
      for (const QVariant& v : value.toList()) array.push_back(fromVariant(v));
      return array;
    }
    case QMetaType::QVariantMap: {
      JsonObject object;
      // toMap() returns by value, so both iterators must come from this one copy.
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), fromVariant(*it));
      return object;
    }
    case QMetaType::QVariantHash: {
      // A hash has no order of its own; sorted keys keep the text stable.
      const QVariantHash hash = value.toHash();
      QStringList keys = hash.keys();
      // The default sort is case-sensitive, as is the key order of QVariantMap, so a hash and a
      // map with equal contents give the same text.
      keys.sort();
      JsonObject object;
      for (const QString& key : keys) object.insert(key, fromVariant(hash.value(key)));
      return object;
    }
    default:
      // Types such as QByteArray and QDateTime end here; the caller has to pick a text form for
      // them first.
      throw JsonEncodeError(std::string("no JSON form for a value of type ") +
                            value.metaType().name());
  }
}

namespace {

// A code unit written as it is: no quote, backslash, control character or half of a pair.
bool isPlainJsonUnit(char16_t u) {
  // Both halves of valid pairs are turned away too, which leaves the pairing check to
  // appendString().
  return u >= 0x20 && u != u'"' && u != u'\\' && (u < 0xD800 || u > 0xDFFF);
}

void appendString(QString& out, const QString& text) {
  out += QLatin1Char('"');
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    // Runs that need no escape go in whole rather than one code unit at a time.
    qsizetype run = i;
    while (run < n && isPlainJsonUnit(text.at(run).unicode())) ++run;
    if (run > i) {
      out.append(text.constData() + i, run - i);
      // The loop's ++i then lands on the first unit not copied. For ab"c the run is 0 to 2, i
      // becomes 1, and the next turn starts at the quote, index 2.
      i = run - 1;
      continue;
    }
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    // `continue` here moves the for loop on, so the code below the switch sees just surrogates and
    // control characters without a short escape.
    switch (u) {
      case u'"':
        out += QLatin1String("\\\"");
        continue;
      case u'\\':
        out += QLatin1String("\\\\");
        continue;
      case u'\b':
        out += QLatin1String("\\b");
        continue;
      case u'\f':
        out += QLatin1String("\\f");
        continue;
      case u'\n':
        out += QLatin1String("\\n");
        continue;
      case u'\r':
        out += QLatin1String("\\r");
        continue;
      case u'\t':
        out += QLatin1String("\\t");
        continue;
      default:
        break;
    }
    bool escape = u < 0x20;
    if (c.isHighSurrogate()) {
      if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
        out += c;
        // Steps over the low half as well, or the next turn would take it for a lone one and
        // escape it.
        out += text.at(++i);
        continue;
      }
      escape = true;  // a lone half of a pair cannot be written as UTF-8
    } else if (c.isLowSurrogate()) {
      escape = true;
    }
    if (escape) {
      out += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  out += QLatin1Char('"');
}

void appendDouble(QString& out, double value) {
  if (!std::isfinite(value)) throw JsonEncodeError("JSON has no form for NaN or infinity");
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale. That is at most 24 characters, so the buffer cannot run out. For example,
  // 3.0 comes out as 3 and gets .0 below, while 1e+30 stays as it is.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
  // Whole numbers keep a fraction, so the text reads back as a floating-point number.
  if (text.find_first_of(".e") == std::string_view::npos) out += QLatin1String(".0");
}

void appendObject(QString& out, const JsonObject& object);

void append(QString& out, const JsonValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += QLatin1String("null");
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? QLatin1String("true") : QLatin1String("false");
        } else if constexpr (std::is_same_v<T, qint64>) {
          out += QString::number(v);
        } else if constexpr (std::is_same_v<T, double>) {
          appendDouble(out, v);
        } else if constexpr (std::is_same_v<T, QString>) {
          appendString(out, v);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          out += QLatin1Char('[');
          bool first = true;
          for (const JsonValue& element : v) {
            if (!first) out += QLatin1Char(',');
            first = false;
            append(out, element);
          }
          out += QLatin1Char(']');
        } else {
          // JsonObject is the one alternative left. A type added to JsonValue::Data needs its own
          // branch above.
          appendObject(out, v);
        }
      },
      value.data());
}

void appendObject(QString& out, const JsonObject& object) {
  out += QLatin1Char('{');
  bool first = true;
  for (const auto& [key, member] : object.members()) {
    if (!first) out += QLatin1Char(',');
    first = false;
    // Keys are escaped like any text, and insert() has already made them unique.
    appendString(out, key);
    out += QLatin1Char(':');
    append(out, member);
  }
  out += QLatin1Char('}');
}

}  // namespace

QString encodeJson(const JsonValue& value) {
  QString out;
  append(out, value);
  return out;
}

// If a member throws JsonEncodeError, the text appended before it stays in `out`.
void appendJson(QString& out, const JsonObject& object) {
  appendObject(out, object);
}

}  // namespace vellora::kit
