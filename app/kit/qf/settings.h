#pragma once

#include "app/kit/qf/font_family.h"
#include "app/kit/theme/kit_enums.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <tuple>

class QWidget;

namespace vellora::kit {

// The kit's settings for a subtree of the window. The defaults are what a subtree without
// settings sees; the app root provides its own (see QfSettingsScope). Only the font family,
// the icon rendering and the 16-pixel-icon preference are read by controls; the rest is
// carried and compared. A plain value.
struct QfSettings {
  QfFontFamily fontFamily = QfFontFamily::notoSans;
  QfIconRendering iconRendering = QfIconRendering::raster;
  bool preferIcons16 = false;
  // Asset path (relative to kitAssetDir()) of the kit's logo drawing; empty for none.
  QString logo = {};
  double scale = 1.0;
  QfHandedness handedness = QfHandedness::rightHanded;
  QfExtraTopSpacingTitlePosition titlePosition = QfExtraTopSpacingTitlePosition::bottomLeft;
  std::array<bool, 6> switches = {true, false, false, false, false, false};

  // The settings of the nearest scope above `widget`, else the defaults. UI thread only.
  static const QfSettings& of(const QWidget* widget);

  auto fields() const {
    return std::tie(fontFamily, iconRendering, preferIcons16, logo, scale, handedness,
                    titlePosition, switches);
  }
  VELLORA_VALUE(QfSettings)
};

// Provides QfSettings to a widget and everything below it. Owned by its host widget (a child
// QObject); lives on the UI thread. changed() is emitted only when new settings differ, and
// the host's subtree is repainted, so controls pick up the new values on their next paint.
class QfSettingsScope : public QObject {
  Q_OBJECT

 public:
  // The host's scope, created on first use.
  static QfSettingsScope* install(QWidget* host, QfSettings settings);
  // The nearest scope at or above `widget` (following parent widgets), or null.
  static QfSettingsScope* scopeOf(const QWidget* widget);

  const QfSettings& settings() const { return settings_; }
  void setSettings(QfSettings settings);

 signals:
  void changed();

 private:
  QfSettingsScope(QWidget* host, QfSettings settings);
  QPointer<QWidget> host_;
  QfSettings settings_;
};

}  // namespace vellora::kit
