#pragma once

#include "app/core/enum_text.h"
#include "app/core/value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <stdexcept>
#include <tuple>

// The values of the app settings that follow the account and are not the kits' own: their
// enumerations are stored by member name (core::enumName). Plain values; any thread.
namespace vellora::shell {

VELLORA_ENUM(GridColumns, three, four, five)
VELLORA_ENUM(HomeView, timeline, calendar)
VELLORA_ENUM(TimelineOrder, newestFirst, oldestFirst)
VELLORA_ENUM(HomeBarAction, timeline, albums, filter)
VELLORA_ENUM(AppStateStatus, initial, loaded)

// The number of columns a member stands for (3, 4, 5).
constexpr int gridColumnCount(GridColumns columns) {
  return static_cast<int>(columns) + 3;
}

// The member whose name equals the whole text (no prefix is stripped), or none. Names are
// case-sensitive.
template <core::NamedEnum E>
std::optional<E> enumFromExactName(QStringView text) {
  for (const E value : core::enumValues<E>()) {
    if (core::enumName(value) == text) return value;
  }
  return std::nullopt;
}

struct ScrollingBehavior {
  bool hideFloatingButtons = false;
  bool hideAppBar = false;

  auto fields() const { return std::tie(hideFloatingButtons, hideAppBar); }
  VELLORA_VALUE(ScrollingBehavior)
};

// The user's arrangement of an action bar, edited on the account's other devices: the actions
// in display order, those hidden, whether they stay in the overflow menu and the menu's order.
struct BarCustomization {
  QStringList actions;
  QStringList hidden;
  bool keepInMenu = false;
  QStringList menuOrder;

  static BarCustomization albumBarDefault() {
    return {{QStringLiteral("addItems")}, {}, false, {}};
  }
  static BarCustomization accountBarDefault() { return {{QStringLiteral("sync")}, {}, false, {}}; }

  auto fields() const { return std::tie(actions, hidden, keepInMenu, menuOrder); }
  VELLORA_VALUE(BarCustomization)
};

// A stored list holds an element that is not a text.
class TextListException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The texts of a stored JSON array, in order. Text that is not JSON, or JSON that is not an
// array, gives the empty list; an element that is not a text throws TextListException.
QStringList decodeTextList(const QString& text);

}  // namespace vellora::shell
