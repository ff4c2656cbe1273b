/*
 * A recursive descent parser with a single cursor, pos_, over the text. parseValue() chooses the
 * branch from the first character, and each branch leaves pos_ just behind what it read, so the
 * caller can go on from there. The first error throws with the current offset, and no partial
 * value is returned.
 */
#include "app/database/json_reader.h"

#include <cmath>
#include <limits>

namespace vellora::database {
namespace {

class Parser {
 public:
  explicit Parser(QStringView text) : text_(text) {}

  kit::JsonValue document() {
    kit::JsonValue value = parseValue(0);
    skipSpace();
    // Only white space may follow the value: "1 2" fails here at offset 2.
    if (pos_ != text_.size()) fail("unexpected text after the value");
    return value;
  }

 private:
  // Bounds the recursion, so that deeply nested input ends in an exception and not in an exhausted
  // stack. The outermost value has depth 0; a value at depth 513 is refused.
  static constexpr int kMaxDepth = 512;

  [[noreturn]] void fail(const char* what) const {
    throw JsonFormatException(QStringLiteral("FormatException: %1 (at offset %2)")
                                  .arg(QString::fromLatin1(what))
                                  .arg(pos_)
                                  .toStdString());
  }

  void skipSpace() {
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_].unicode();
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') break;
      ++pos_;
    }
  }

  // Moves the cursor only on a full match. What follows the word is not looked at: in "truex" the
  // word is taken and the caller then rejects the "x".
  bool consume(QStringView word) {
    if (text_.mid(pos_).startsWith(word)) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  kit::JsonValue parseValue(int depth) {
    if (depth > kMaxDepth) fail("nesting too deep");
    skipSpace();
    if (pos_ >= text_.size()) fail("unexpected end of input");
    const char16_t c = text_[pos_].unicode();
    switch (c) {
      case u'{':
        return parseObject(depth);
      case u'[':
        return parseArray(depth);
      case u'"':
        return parseString();
      case u't':
        if (consume(u"true")) return true;
        break;
      case u'f':
        if (consume(u"false")) return false;
        break;
      case u'n':
        if (consume(u"null")) return nullptr;
        break;
      default:
        if (c == u'-' || (c >= u'0' && c <= u'9')) return parseNumber();
    }
    // A misspelt word such as "nul" also ends here, with pos_ still on its first letter, so the
    // offset points at the start of the word.
    fail("unexpected character");
  }

  kit::JsonValue parseObject(int depth) {
    ++pos_;  // {
    kit::JsonObject object;
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == u'}') {
      ++pos_;
      return object;
    }
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != u'"') fail("expected a member name");
      const QString key = parseString();
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != u':') fail("expected ':'");
      ++pos_;
      object.insert(key, parseValue(depth + 1));
      skipSpace();
      if (pos_ >= text_.size()) fail("unexpected end of input");
      // After a comma the loop demands another name, so {"a":1,} fails at the closing brace.
      if (text_[pos_] == u',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == u'}') {
        ++pos_;
        return object;
      }
      fail("expected ',' or '}'");
    }
  }

  kit::JsonValue parseArray(int depth) {
    ++pos_;  // [
    kit::JsonArray array;
    skipSpace();
    // The empty array is handled before the loop because the loop always reads a value first; for
    // the same reason "[1,]" is refused.
    if (pos_ < text_.size() && text_[pos_] == u']') {
      ++pos_;
      return array;
    }
    for (;;) {
      array.push_back(parseValue(depth + 1));
      skipSpace();
      if (pos_ >= text_.size()) fail("unexpected end of input");
      if (text_[pos_] == u',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == u']') {
        ++pos_;
        return array;
      }
      fail("expected ',' or ']'");
    }
  }

  int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    fail("bad \\u escape");
  }

  QString parseString() {
    ++pos_;  // "
    QString out;
    for (;;) {
      if (pos_ >= text_.size()) fail("unterminated string");
      const char16_t c = text_[pos_++].unicode();
      if (c == u'"') return out;
      if (c < 0x20) fail("control character in string");
      if (c != u'\\') {
        out += QChar(c);
        continue;
      }
      if (pos_ >= text_.size()) fail("unterminated string");
      const char16_t e = text_[pos_++].unicode();
      switch (e) {
        case u'"':
        case u'\\':
        case u'/':
          out += QChar(e);
          break;
        case u'b':
          out += u'\b';
          break;
        case u'f':
          out += u'\f';
          break;
        case u'n':
          out += u'\n';
          break;
        case u'r':
          out += u'\r';
          break;
        case u't':
          out += u'\t';
          break;
        case u'u': {
          if (pos_ + 4 > text_.size()) fail("bad \\u escape");
          int code = 0;
          // Builds the number digit by digit: for 00e9 the code goes 0, 0, 14, 14 * 16 + 9 = 233.
          // The length check above keeps all four reads inside the text.
          for (int i = 0; i < 4; ++i) code = code * 16 + hexDigit(text_[pos_++].unicode());
          // One escape gives one UTF-16 unit. A character outside the basic plane comes as two
          // escapes, whose halves form a pair in the output; a lone half is kept as it is.
          out += QChar(char16_t(code));
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  kit::JsonValue parseNumber() {
    const qsizetype start = pos_;
    auto digits = [&] {
      const qsizetype from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') ++pos_;
      return pos_ - from;
    };
    if (text_[pos_] == u'-') ++pos_;
    const qsizetype intStart = pos_;
    if (digits() == 0) fail("bad number");
    // "0", "-0" and "0.5" have a single integer digit and pass; "01" and "-01" do not.
    if (pos_ - intStart > 1 && text_[intStart] == u'0') fail("leading zero in number");
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == u'.') {
      ++pos_;
      integral = false;
      if (digits() == 0) fail("bad number");
    }
    if (pos_ < text_.size() && (text_[pos_] == u'e' || text_[pos_] == u'E')) {
      ++pos_;
      integral = false;
      if (pos_ < text_.size() && (text_[pos_] == u'+' || text_[pos_] == u'-')) ++pos_;
      if (digits() == 0) fail("bad number");
    }
    const QString number = text_.mid(start, pos_ - start).toString();
    // A fraction or an exponent makes the number a double even when its value is whole, as in
    // "1.0" or "1e3". An integer too large for 64 bits, such as 9223372036854775808, falls through
    // to the double below and may lose digits.
    if (integral) {
      bool ok = false;
      const qint64 value = number.toLongLong(&ok);
      if (ok) return value;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // An overflowing number such as "1e999" is refused, not stored as infinity.
    if (!ok || !std::isfinite(value)) fail("bad number");
    return value;
  }

  QStringView text_;
  qsizetype pos_ = 0;
};

}  // namespace

kit::JsonValue parseJson(QStringView text) {
  return Parser(text).document();
}

}  // namespace vellora::database
