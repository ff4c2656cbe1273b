#pragma once

#include <QSet>

#include <cstdint>

namespace vellora::kit {

// The modifier keys that the kit asks about, one per physical side.
enum class LogicalKey : std::uint8_t {
  shiftLeft,
  shiftRight,
  altLeft,
  altRight,
  controlLeft,
  controlRight,
  metaLeft,
  metaRight,
};

inline std::size_t qHash(LogicalKey key, std::size_t seed = 0) noexcept {
  return ::qHash(static_cast<std::uint8_t>(key), seed);
}

// The logical keys held down right now. The app asks the process-wide current state; tests
// put a fake in its place with setCurrent. UI thread only.
class HardwareKeyboard {
 public:
  virtual ~HardwareKeyboard() = default;
  virtual QSet<LogicalKey> logicalKeysPressed() const = 0;

  // The installed state, or the system's (which reads the platform's modifier state; Qt tells
  // modifiers apart by kind only, so a held modifier is reported as its left key).
  static const HardwareKeyboard& current();
  // Installs a state (the caller keeps it alive while installed); null puts the system's back.
  static void setCurrent(const HardwareKeyboard* keyboard);
};

bool isLogicalKeyPressed(const HardwareKeyboard& keyboard, LogicalKey key);

// Whether a modifier is held now, left or right alike.
bool isShiftPressed(const HardwareKeyboard& keyboard = HardwareKeyboard::current());
bool isAltPressed(const HardwareKeyboard& keyboard = HardwareKeyboard::current());
bool isControlPressed(const HardwareKeyboard& keyboard = HardwareKeyboard::current());
bool isMetaPressed(const HardwareKeyboard& keyboard = HardwareKeyboard::current());

}  // namespace vellora::kit
