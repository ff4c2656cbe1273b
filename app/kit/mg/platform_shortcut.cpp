#include "app/kit/mg/platform_shortcut.h"

#include "app/kit/mg/interactive.h"

#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace vellora::kit {

namespace {

// Qt on Apple platforms reports Command as Control and the Control key as Meta; everywhere
// else (Apple previews on Linux included) Meta is the Command/Windows key.
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
constexpr Qt::KeyboardModifier kQtControl = Qt::MetaModifier;
constexpr Qt::KeyboardModifier kQtMeta = Qt::ControlModifier;
#else
constexpr Qt::KeyboardModifier kQtControl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier kQtMeta = Qt::MetaModifier;
#endif

}  // namespace

MgTargetPlatform targetPlatformOf(const QWidget* context) {
#if defined(Q_OS_IOS)
  Q_UNUSED(context);
  return MgTargetPlatform::iOS;
#else
  if (isApplePlatformOf(context)) return MgTargetPlatform::macOS;
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QVariant value = w->property(kWindowsPlatformProperty);
    if (value.isValid()) {
      if (value.toBool()) return MgTargetPlatform::windows;
      break;
    }
  }
#if defined(Q_OS_WIN)
  return MgTargetPlatform::windows;
#else
  return MgTargetPlatform::linuxDesktop;
#endif
#endif
}

bool KeyActivator::matches(const QKeyEvent& event) const {
  if (event.key() != key) return false;
  // The keypad flag follows Num Lock and the key's place, neither of which matters here.
  const Qt::KeyboardModifiers held = event.modifiers();
  return bool(held & kQtControl) == control && bool(held & Qt::ShiftModifier) == shift &&
         bool(held & Qt::AltModifier) == alt && bool(held & kQtMeta) == meta;
}

PlatformShortcut::PlatformShortcut(Qt::Key key, bool shift, bool alt)
    : apple_{key, false, shift, alt, true}, other_{key, true, shift, alt, false} {}

PlatformShortcut::PlatformShortcut(KeyActivator apple, KeyActivator other)
    : apple_(apple), other_(other) {}

}  // namespace vellora::kit
