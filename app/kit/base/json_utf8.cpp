// The UTF-8 writer of the compact JSON text. Long documents (catalog shards of tens of thousands
// of entries) are written through it straight into a byte buffer: no UTF-16 copy, and no
// allocation per value, which is where the time of the UTF-16 path went.

#include "app/kit/base/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace vellora::kit {
namespace {

// Appends by raw pointer into room made beforehand; the caller trims the unused tail.
class JsonUtf8Out {
 public:
  explicit JsonUtf8Out(QByteArray& out) : out_(out) {}

  // Makes room for at least `n` more bytes and answers where they go.
  char* room(qsizetype n) {
    const qsizetype used = out_.size();
    if (out_.capacity() - used < n) out_.reserve(std::max(out_.capacity() * 2, used + n));
    out_.resize(used + n);
    return out_.data() + used;
  }
  // Keeps the bytes up to `end` of the room made last.
  void commit(const char* end) { out_.resize(end - out_.constData()); }

  void put(char c) {
    char* w = room(1);
    *w = c;
  }
  void put(std::string_view text) {
    char* w = room(qsizetype(text.size()));
    std::memcpy(w, text.data(), text.size());
  }

 private:
  QByteArray& out_;
};

char jsonUtf8HexDigit(unsigned v) {
  return char(v < 10 ? '0' + v : 'a' + (v - 10));
}

// \u and four lower-case hex digits, as the UTF-16 writer spells them.
char* jsonUtf8UnitEscape(char* w, char16_t u) {
  *w++ = '\\';
  *w++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *w++ = jsonUtf8HexDigit((u >> shift) & 0xF);
  return w;
}

void jsonUtf8String(JsonUtf8Out& out, QStringView text) {
  const char16_t* p = text.utf16();
  const qsizetype n = text.size();
  // Six bytes per code unit is the most any unit takes (\u001f); a pair takes four for two.
  char* w = out.room(n * 6 + 2);
  *w++ = '"';
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = p[i];
    if (u < 0x80) {
      if (u >= 0x20 && u != u'"' && u != u'\\') {
        *w++ = char(u);
        continue;
      }
      *w++ = '\\';
      switch (u) {
        case u'"':
          *w++ = '"';
          break;
        case u'\\':
          *w++ = '\\';
          break;
        case u'\b':
          *w++ = 'b';
          break;
        case u'\f':
          *w++ = 'f';
          break;
        case u'\n':
          *w++ = 'n';
          break;
        case u'\r':
          *w++ = 'r';
          break;
        case u'\t':
          *w++ = 't';
          break;
        default:
          w = jsonUtf8UnitEscape(w - 1, u);
      }
    } else if (u < 0x800) {
      *w++ = char(0xC0 | (u >> 6));
      *w++ = char(0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
      *w++ = char(0xE0 | (u >> 12));
      *w++ = char(0x80 | ((u >> 6) & 0x3F));
      *w++ = char(0x80 | (u & 0x3F));
    } else if (u < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
      const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (p[++i] - 0xDC00);
      *w++ = char(0xF0 | (c >> 18));
      *w++ = char(0x80 | ((c >> 12) & 0x3F));
      *w++ = char(0x80 | ((c >> 6) & 0x3F));
      *w++ = char(0x80 | (c & 0x3F));
    } else {
      w = jsonUtf8UnitEscape(w, u);  // a lone half of a pair has no UTF-8 form
    }
  }
  *w++ = '"';
  out.commit(w);
}

void jsonUtf8Integer(JsonUtf8Out& out, qint64 value) {
  char* w = out.room(24);
  out.commit(std::to_chars(w, w + 24, value).ptr);
}

void jsonUtf8Double(JsonUtf8Out& out, double value) {
  if (!std::isfinite(value)) throw JsonEncodeError("JSON has no form for NaN or infinity");
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, std::size_t(result.ptr - buffer));
  out.put(text);
  // Whole numbers keep a fraction, so the text reads back as a floating-point number.
  if (text.find_first_of(".e") == std::string_view::npos) out.put(".0");
}

void jsonUtf8Object(JsonUtf8Out& out, const JsonObject& object);

void jsonUtf8Value(JsonUtf8Out& out, const JsonValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.put("null");
        } else if constexpr (std::is_same_v<T, bool>) {
          out.put(v ? std::string_view("true") : std::string_view("false"));
        } else if constexpr (std::is_same_v<T, qint64>) {
          jsonUtf8Integer(out, v);
        } else if constexpr (std::is_same_v<T, double>) {
          jsonUtf8Double(out, v);
        } else if constexpr (std::is_same_v<T, QString>) {
          jsonUtf8String(out, v);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          out.put('[');
          bool first = true;
          for (const JsonValue& element : v) {
            if (!first) out.put(',');
            first = false;
            jsonUtf8Value(out, element);
          }
          out.put(']');
        } else {
          jsonUtf8Object(out, v);
        }
      },
      value.data());
}

void jsonUtf8Object(JsonUtf8Out& out, const JsonObject& object) {
  out.put('{');
  bool first = true;
  for (const auto& [key, member] : object.members()) {
    if (!first) out.put(',');
    first = false;
    jsonUtf8String(out, key);
    out.put(':');
    jsonUtf8Value(out, member);
  }
  out.put('}');
}

}  // namespace

void appendJsonUtf8(QByteArray& out, const JsonObject& object) {
  JsonUtf8Out writer(out);
  jsonUtf8Object(writer, object);
}

}  // namespace vellora::kit
