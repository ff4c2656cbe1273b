#pragma once

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QHashFunctions>
#include <QMap>
#include <QSet>
#include <QString>

#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

// Value records: equality, hash and text form from one declared list of fields.
//
// A value record lists the fields that make up its identity, in a fixed order, and adds one
// line that derives the rest:
//
//   struct AlbumSummary {
//     qint64 id = 0;
//     QString name;
//     std::optional<QString> coverKey;
//     auto fields() const { return std::tie(id, name, coverKey); }
//     VELLORA_VALUE(AlbumSummary)
//   };
//
// Two records are equal when their field lists are equal element by element; the hash
// combines the same list in the same order, so equal records always hash equal (for QHash,
// QSet and std::unordered_*). Rules worth knowing when writing fields():
// - Leave out what is derived and cached on first use (a lazily computed key): whether it
//   was computed yet must not change equality.
// - Byte arrays compare and hash by content. Use std::optional for "absent": an absent
//   value is unequal to an empty one (Qt's null and empty strings compare equal).
// - A field may be a projection (`std::tuple<const QString&, std::optional<QString>>`, or
//   std::make_tuple) when a value is compared in another form than it is stored.
// - Floating-point fields compare numerically (0.0 == -0.0 and hash alike; NaN is unequal to
//   itself). Containers compare element by element; sets and hashes without regard to order.
// - A pointer field compares by identity.
// The text form (textForm(), streams, qDebug) is the type's name unless the record defines
// `QString toString() const`.
//
// All of this is thread-agnostic: records are plain values.

namespace vellora::core {

namespace detail {

inline std::size_t combineHash(std::size_t seed, std::size_t h) noexcept {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T>
concept HasFields = requires(const T& v) {
  v.fields();
};

template <typename T>
concept HasQHash = requires(const T& v) {
  { qHash(v, std::size_t{0}) } -> std::convertible_to<std::size_t>;
};

template <typename T>
concept HasStdHash = requires(const T& v) {
  { std::hash<T>{}(v) } -> std::convertible_to<std::size_t>;
};

template <typename T>
concept Range = requires(const T& v) {
  std::begin(v);
  std::end(v);
};

// Containers whose equality ignores order: their hash must too.
template <typename T>
concept UnorderedRange = Range<T> && requires {
  typename T::hasher;
};

template <typename T>
struct IsQtUnordered : std::false_type {};
template <typename T>
struct IsQtUnordered<QSet<T>> : std::true_type {};
template <typename K, typename V>
struct IsQtUnordered<QHash<K, V>> : std::true_type {};
template <typename K, typename V>
struct IsQtUnordered<QMultiHash<K, V>> : std::true_type {};

template <typename T>
struct IsQtKeyed : std::false_type {};
template <typename K, typename V>
struct IsQtKeyed<QMap<K, V>> : std::true_type {};
template <typename K, typename V>
struct IsQtKeyed<QMultiMap<K, V>> : std::true_type {};
template <typename K, typename V>
struct IsQtKeyed<QHash<K, V>> : std::true_type {};
template <typename K, typename V>
struct IsQtKeyed<QMultiHash<K, V>> : std::true_type {};

template <typename T>
struct IsTupleLike : std::false_type {};
template <typename... Ts>
struct IsTupleLike<std::tuple<Ts...>> : std::true_type {};
template <typename A, typename B>
struct IsTupleLike<std::pair<A, B>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVariant : std::false_type {};
template <typename... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

}  // namespace detail

// The hash of one field, consistent with the field's ==.
template <typename T>
std::size_t hashField(const T& value);

// The ordered combination of a field list (a std::tuple, usually from std::tie).
template <typename Tuple>
std::size_t hashFields(const Tuple& fields, std::size_t seed = 0) {
  return std::apply(
      [seed](const auto&... field) {
        std::size_t h = seed;
        ((h = detail::combineHash(h, hashField(field))), ...);
        return h;
      },
      fields);
}

template <typename T>
std::size_t hashField(const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_floating_point_v<U>) {
    // 0.0 and -0.0 are equal, so they must hash alike.
    const U v = value == U(0) ? U(0) : value;
    return std::hash<U>{}(v);
  } else if constexpr (std::is_enum_v<U>) {
    return std::hash<std::underlying_type_t<U>>{}(static_cast<std::underlying_type_t<U>>(value));
  } else if constexpr (std::is_arithmetic_v<U> || std::is_pointer_v<U> ||
                       std::is_null_pointer_v<U>) {
    return std::hash<U>{}(value);
  } else if constexpr (detail::HasFields<U>) {
    return hashFields(value.fields());
  } else if constexpr (detail::IsOptional<U>::value) {
    return value ? detail::combineHash(1, hashField(*value)) : 0;
  } else if constexpr (detail::IsVariant<U>::value) {
    return detail::combineHash(value.index(),
                               std::visit([](const auto& v) { return hashField(v); }, value));
  } else if constexpr (detail::IsTupleLike<U>::value) {
    return hashFields(value);
  } else if constexpr (std::is_same_v<U, QString> || std::is_same_v<U, QByteArray>) {
    // By content: equal texts and equal bytes in different buffers hash alike.
    return static_cast<std::size_t>(qHash(value, std::size_t{0}));
  } else if constexpr (detail::IsQtKeyed<U>::value) {
    // Qt's associative containers iterate over values only; hash key and value together.
    std::size_t h = 0;
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
      const std::size_t pair = detail::combineHash(hashField(it.key()), hashField(it.value()));
      if constexpr (detail::IsQtUnordered<U>::value) {
        h += pair;
      } else {
        h = detail::combineHash(h, pair);
      }
    }
    return detail::combineHash(h, static_cast<std::size_t>(value.size()));
  } else if constexpr (detail::UnorderedRange<U> || detail::IsQtUnordered<U>::value) {
    std::size_t h = 0;
    for (const auto& element : value) h += hashField(element);
    return detail::combineHash(h, static_cast<std::size_t>(std::size(value)));
  } else if constexpr (detail::Range<U>) {
    std::size_t h = 0;
    std::size_t n = 0;
    for (const auto& element : value) {
      h = detail::combineHash(h, hashField(element));
      ++n;
    }
    return detail::combineHash(h, n);
  } else if constexpr (detail::HasQHash<U>) {
    // Qt's own values (QDateTime by instant, QDate, QUrl, …).
    return static_cast<std::size_t>(qHash(value, std::size_t{0}));
  } else {
    static_assert(detail::HasStdHash<U>, "this field type has no hash; project it in fields()");
    return std::hash<U>{}(value);
  }
}

// A type declared with VELLORA_VALUE.
template <typename T>
concept ValueRecord = detail::HasFields<T> && requires {
  { T::kValueTypeName } -> std::convertible_to<std::string_view>;
};

// The record's text form: its own toString() when it has one, else its type name.
template <ValueRecord T>
QString textForm(const T& value) {
  if constexpr (requires {
                  { value.toString() } -> std::convertible_to<QString>;
                }) {
    return value.toString();
  } else {
    const std::string_view name = T::kValueTypeName;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  }
}

}  // namespace vellora::core

// Declares ==, the matching hash (qHash and std::hash) and the text form of a record from
// its fields(). Put it inside the record's body.
#define VELLORA_VALUE(Type)                                          \
  static constexpr std::string_view kValueTypeName = #Type;          \
  friend bool operator==(const Type& a, const Type& b) {             \
    return a.fields() == b.fields();                                 \
  }                                                                  \
  friend std::size_t qHash(const Type& v, std::size_t seed = 0) {    \
    return ::vellora::core::hashFields(v.fields(), seed);            \
  }                                                                  \
  friend std::ostream& operator<<(std::ostream& os, const Type& v) { \
    return os << ::vellora::core::textForm(v).toStdString();         \
  }                                                                  \
  friend QDebug operator<<(QDebug debug, const Type& v) {            \
    QDebugStateSaver saver(debug);                                   \
    debug.noquote() << ::vellora::core::textForm(v);                 \
    return debug;                                                    \
  }

template <vellora::core::ValueRecord T>
struct std::hash<T> {
  std::size_t operator()(const T& value) const { return vellora::core::hashFields(value.fields()); }
};
