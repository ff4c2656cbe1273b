#pragma once

#include "app/shell/preference_store.h"
#include "app/shell/window_bounds.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace vellora::shell {

// The main window's layout in the preferences of this computer: the bounds as JSON under
// "desktop_window_bounds", the panel widths and flags under their own keys. Nothing here fails
// its caller: a layout that cannot be read loads as the defaults, a write that fails is logged
// ("janela: falha nas preferências do leiaute: …") and dropped. A write never replaces a
// preferences file that could not be read (the store reads it before every write).
//
// UI thread only; must outlive its tasks.
class WindowLayoutPreferences {
 public:
  static inline const QString kBounds = QStringLiteral("desktop_window_bounds");
  static inline const QString kSidebarWidth = QStringLiteral("desktop_sidebar_width");
  static inline const QString kSidebarVisible = QStringLiteral("desktop_sidebar_visible");
  static inline const QString kInspectorWidth = QStringLiteral("desktop_inspector_width");
  static inline const QString kInspectorVisible = QStringLiteral("desktop_inspector_visible");
  static constexpr double kSidebarMin = 200, kSidebarMax = 480;
  static constexpr double kInspectorMin = 280, kInspectorMax = 480;

  explicit WindowLayoutPreferences(PreferenceStore store) : store_(std::move(store)) {}
  WindowLayoutPreferences(const WindowLayoutPreferences&) = delete;
  WindowLayoutPreferences& operator=(const WindowLayoutPreferences&) = delete;

  // Bounds need numeric x, y, width and height with a positive size (maximized only for the
  // boolean true); widths are clamped to their range; flags are "true" or "false", else true.
  QCoro::Task<MgWindowLayout> load();
  QCoro::Task<> write(QString key, QString text);
  // {"x", "y", "width", "height", "maximized"} in that order.
  QCoro::Task<> saveBounds(MgWindowBounds bounds);

  static QString boundsJson(const MgWindowBounds& bounds);

 private:
  PreferenceStore store_;
};

}  // namespace vellora::shell
