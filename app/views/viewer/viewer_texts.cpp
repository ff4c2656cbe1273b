/*
 * Gives the viewer its localized strings, looking up the app's texts in the scope around a given
 * object and falling back to plain text where that lookup finds none.
 */
#include "app/views/viewer/viewer_texts.h"

#include "app/kit/mg/platform_shortcut.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/l10n/quenfield/quenfield_localizations.h"
#include "app/views/grid/tile_texts.h"

#include <QWidget>

namespace vellora::views {

std::shared_ptr<const l10n::AppLocalizations> viewerTexts(const QObject* position) {
  return l10n::LocalizationScope::lookup<l10n::AppLocalizations>(position);
}

QString revealInFileManagerLabel(const QWidget* context) {
  const auto texts = viewerTexts(context);
  if (!texts) return QStringLiteral("Show in File Manager");
  const kit::MgTargetPlatform platform = kit::targetPlatformOf(context);
  if (kit::isAppleTarget(platform)) return texts->showInFinder();
  if (platform == kit::MgTargetPlatform::windows) return texts->showInExplorer();
  return texts->showInFileManager();
}

// The index counts from 0, so index 0 of 12 is announced as photo 1 of 12.
QString photoPositionLabel(const QWidget* context, int index, int count) {
  return l10n::quenfieldLocalizationsOrEnglish(context)->photoIndexOfTotal(index + 1, count);
}

QString unsupportedMessage(const QWidget* context, const library::MediaEntry& item) {
  const QString name = item.name();
  // An item without a name has no badge, so the message is then built with an empty type.
  const QString type = name.isEmpty() ? QString() : mediaTypeBadge(name);
  const auto texts = viewerTexts(context);
  if (!texts) return type;
  return texts->viewerFormatNotShown(type);
}

}  // namespace vellora::views
