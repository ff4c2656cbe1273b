#pragma once

#include "app/library/media_entry.h"
#include "app/views/inspector/inspector_cloud.h"
#include "app/views/inspector/inspector_library.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace vellora::l10n {
class AppLocalizations;
}

// The texts of the inspector's rows, worked out from plain values.

namespace vellora::views {

// A capture offset in minutes as "+2", "−5:30" (U+2212), "+0".
QString formatUtcOffset(int minutes);

// The file type of a name, else of a MIME type's subtype ("JPEG", "MOV", "HEIC", "CR3"); none
// when neither gives one.
std::optional<QString> fileTypeLabel(const QString& name, const std::optional<QString>& mime);

// "4,032 × 3,024 · 12.2 MP" in the locale's digits (megapixels from 0.1 up, at most one
// decimal); none unless both sides are at least 1.
std::optional<QString> dimensionsText(int width, int height, const l10n::AppLocalizations& texts,
                                      QStringView localeName);

// The date row's text: `date`, followed by the capture offset when it differs from this
// computer's offset at that moment (both in minutes).
QString dateWithOffset(const QString& date, std::optional<int> captureOffsetMin, int localOffsetMin,
                       const l10n::AppLocalizations& texts);

// What "Where it is" says of an item; none when there is nothing to say.
struct WhereInputs {
  library::MediaOrigin origin = library::MediaOrigin::device;
  const LibraryItemInfo* info = nullptr;
  const MediaCloudState* presence = nullptr;
  const QSet<QString>* unavailableRoots = nullptr;  // root ids
  QString localeName;                               // for the "since" date
};
std::optional<QString> whereItIs(const WhereInputs& in, const l10n::AppLocalizations& texts);

}  // namespace vellora::views
