#pragma once

#include "app/kit/qf/theme_data.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace vellora::kit {

// Carries a theme to a widget and everything below it: the one theme object that every control
// reaches (QfThemeScope::themeOf, QfPalette::of), and the QPalette and font that stock Qt
// widgets of the subtree use. The component themes (scroll bars, menus, tooltips, dialogs) are
// values for the kit's own controls, which draw them. Owned by its host widget (a child QObject);
// UI thread only. changed() is emitted only when a new theme differs from the current one.
//
// Top-level pop-ups (menus of a menu bar) take the host's palette and font only when they set
// Qt::WA_WindowPropagation.
class QfThemeScope : public QObject {
  Q_OBJECT

 public:
  // Whether the host paints the theme's background under its subtree. Layers laid over other
  // widgets (overlays, the viewer) must not: they would hide everything below them.
  enum class Fill { background, none };

  // The host's scope, created on first use; an existing scope gets the new theme.
  static QfThemeScope* install(QWidget* host, QfThemeData theme, Fill fill = Fill::background);
  // The nearest scope at or above `widget` (following parent widgets), or null.
  static QfThemeScope* scopeOf(const QWidget* widget);
  // The nearest theme, or null when the widget is outside every themed subtree. The pointer
  // stays valid until that scope's theme changes.
  static const QfThemeData* themeOf(const QWidget* widget);

  const QfThemeData& theme() const { return theme_; }
  void setTheme(QfThemeData theme);

 signals:
  void changed();

 private:
  QfThemeScope(QWidget* host, QfThemeData theme, Fill fill);
  void apply();

  QPointer<QWidget> host_;
  QfThemeData theme_;
  Fill fill_;
};

}  // namespace vellora::kit
