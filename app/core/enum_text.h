#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

// Enumerations with names: declared once with VELLORA_ENUM, they get their members in
// declaration order, a text form "Type.member" and a reader that settings and stored
// records use.
//
//   VELLORA_ENUM(QfWeekFirstDay, sunday, monday)
//
//   enumText(QfWeekFirstDay::monday)   == "QfWeekFirstDay.monday"
//   enumName(QfWeekFirstDay::monday)   == "monday"      (what settings store)
//   enumFromText<QfWeekFirstDay>("QfWeekFirstDay.monday") == monday
//   enumFromText<QfWeekFirstDay>("monday")                == monday
//   enumFromText<QfWeekFirstDay>("friday")                == nullopt (unset)
//
// Members are plain enumerators numbered from 0; give none of them a value. Data a member
// carries (a length, a display name) lives in a function beside the enumeration. The
// functions here are pure and may be called from any thread.

namespace vellora::core {

// What VELLORA_ENUM records about an enumeration: its name and its members as written.
struct EnumSpec {
  std::string_view typeName;
  std::string_view memberList;  // "a, b, c"
};

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  { velloraEnumSpec(e) } -> std::same_as<EnumSpec>;
};

namespace detail {

QStringList splitEnumMembers(std::string_view memberList);

template <NamedEnum E>
const QStringList& enumMemberNames() {
  static const QStringList names = splitEnumMembers(velloraEnumSpec(E{}).memberList);
  return names;
}

}  // namespace detail

// The enumeration's own name, e.g. "QfWeekFirstDay".
template <NamedEnum E>
QString enumTypeName() {
  const std::string_view name = velloraEnumSpec(E{}).typeName;
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Every member, in declaration order.
template <NamedEnum E>
std::vector<E> enumValues() {
  std::vector<E> values;
  const qsizetype count = detail::enumMemberNames<E>().size();
  values.reserve(static_cast<std::size_t>(count));
  for (qsizetype i = 0; i < count; ++i) values.push_back(static_cast<E>(i));
  return values;
}

// The member's name alone ("monday"); empty for a value that is no member.
template <NamedEnum E>
QString enumName(E value) {
  const auto& names = detail::enumMemberNames<E>();
  const auto index = static_cast<qsizetype>(value);
  return index >= 0 && index < names.size() ? names.at(index) : QString();
}

// The text form: the enumeration's name, ".", the member's name.
template <NamedEnum E>
QString enumText(E value) {
  return enumTypeName<E>() + QLatin1Char('.') + enumName(value);
}

// Reads a member from its text form or its bare name: the text after the last "." names
// the member. An unknown or empty name gives nullopt (unset), never an error.
template <NamedEnum E>
std::optional<E> enumFromText(QStringView text) {
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  const QStringView name = dot < 0 ? text : text.mid(dot + 1);
  const auto& names = detail::enumMemberNames<E>();
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (names.at(i) == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Reads a member from its bare name only, compared exactly; anything else (also the text
// form "Type.member") gives nullopt.
template <NamedEnum E>
std::optional<E> enumFromName(QStringView name) {
  const auto& names = detail::enumMemberNames<E>();
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (names.at(i) == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace vellora::core

// Declares `enum class Name { members… }` and its names. Use at namespace scope.
#define VELLORA_ENUM(Name, ...)                               \
  enum class Name { __VA_ARGS__ };                            \
  constexpr ::vellora::core::EnumSpec velloraEnumSpec(Name) { \
    return {#Name, #__VA_ARGS__};                             \
  }
