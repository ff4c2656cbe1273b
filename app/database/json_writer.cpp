/*
 * Appends JSON to one buffer as the calls arrive. beforeValue() places the commas, using one flag
 * per open container and afterKey_ for a value that completes a member. Nesting is not checked, so
 * callers must balance begin and end calls and write a key before each member's value.
 */
#include "app/database/json_writer.h"

#include <cmath>

namespace vellora::database {

namespace {

void appendEscaped(QByteArray& out, const QByteArray& utf8) {
  for (char ch : utf8) {
    // Unsigned, because bytes of multi-byte UTF-8 characters are 0x80 and above; as negative chars
    // they would pass the control character test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
}

void appendString(QByteArray& out, QStringView text) {
  out += '"';
  bool plain = true;
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c == u'"' || c == u'\\') {
      plain = false;
      break;
    }
  }
  // Most texts (ids, stamps, names) need no escape: one conversion, one append.
  if (plain) {
    out += text.toUtf8();
  } else {
    appendEscaped(out, text.toUtf8());
  }
  out += '"';
}

}  // namespace

QByteArray jsonString(QStringView text) {
  QByteArray out;
  out.reserve(text.size() + 2);
  appendString(out, text);
  return out;
}

void JsonWriter::beforeValue() {
  // The comma was already settled when the key was written: in {"a":1,"b":2} it comes from
  // key("b"), not from the value 2.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!nonEmpty_.empty()) {
    if (nonEmpty_.back()) out_ += ',';
    nonEmpty_.back() = true;
  }
}

void JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  // Pushed after beforeValue(), which must mark the enclosing container and not this new one.
  nonEmpty_.push_back(false);
}

void JsonWriter::endObject() {
  out_ += '}';
  nonEmpty_.pop_back();
}

void JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  nonEmpty_.push_back(false);
}

void JsonWriter::endArray() {
  out_ += ']';
  nonEmpty_.pop_back();
}

void JsonWriter::key(QStringView name) {
  beforeValue();
  appendString(out_, name);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::key(const char* latin1) {
  key(QString::fromLatin1(latin1));
}

void JsonWriter::value(QStringView text) {
  beforeValue();
  appendString(out_, text);
}

void JsonWriter::value(qint64 number) {
  beforeValue();
  out_ += QByteArray::number(number);
}

void JsonWriter::value(double number) {
  beforeValue();
  // JSON has no NaN or infinity.
  if (!std::isfinite(number)) {
    out_ += "null";
    return;
  }
  // 17 significant digits are enough to read the same double back, at the cost of forms such as
  // 0.10000000000000001. A whole value is written without a point, 2.0 as 2.
  out_ += QByteArray::number(number, 'g', 17);
}

void JsonWriter::value(bool flag) {
  beforeValue();
  out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::raw(const QByteArray& json) {
  beforeValue();
  out_ += json;
}

}  // namespace vellora::database
