#pragma once

#include "app/library/media_entry.h"

#include <QString>

#include <memory>

class QObject;
class QWidget;

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// The app's texts in the localization scope around `position`, or null outside every scope.
std::shared_ptr<const l10n::AppLocalizations> viewerTexts(const QObject* position);

// "Show in Finder" on Apple platforms, "Show in Explorer" on Windows, "Show in File Manager"
// elsewhere, for the platform `context` draws.
QString revealInFileManagerLabel(const QWidget* context);

// What a screen reader says of photo page `index`: "Photo n of count".
QString photoPositionLabel(const QWidget* context, int index, int count);

// The unsupported page's message for an item's file type.
QString unsupportedMessage(const QWidget* context, const library::MediaEntry& item);

}  // namespace vellora::views
