#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// Why a name cannot be an album's name.
enum class AlbumNameError { empty, tooLong, duplicate };

// The longest album name, in Unicode code points (an emoji counts once), as the catalog's own
// check of album_model.name counts it.
inline constexpr int kAlbumNameMaxCodePoints = 60;

// Checks a typed name against the keys of the existing albums. Surrounding white space does
// not count; a name whose key is `currentKey` (the album being renamed) is not a duplicate of
// itself. None: the name may be used.
std::optional<AlbumNameError> validateAlbumName(const QString& name,
                                                const QSet<QString>& existingKeys,
                                                const std::optional<QString>& currentKey = {});

// The text that tells the user what is wrong with the name.
QString albumNameErrorMessage(const l10n::AppLocalizations& texts, AlbumNameError error);

}  // namespace vellora::views
