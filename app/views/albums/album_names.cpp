/*
 * Decides whether a typed name may be used and words the refusal. The checks run on the trimmed
 * name in a fixed order, so one error is answered even if several apply: 60 code points pass, 61
 * are too long.
 */
#include "app/views/albums/album_names.h"

#include "app/database/album_name_key.h"
#include "app/database/integrity.h"
#include "app/l10n/app/app_localizations.h"

namespace vellora::views {

std::optional<AlbumNameError> validateAlbumName(const QString& name,
                                                const QSet<QString>& existingKeys,
                                                const std::optional<QString>& currentKey) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return AlbumNameError::empty;
  if (database::codePointLength(trimmed) > kAlbumNameMaxCodePoints) return AlbumNameError::tooLong;
  const QString key = database::foldNameKey(trimmed);
  // Without a current key the first test is true for every name, so any match counts as a
  // duplicate.
  if (key != currentKey && existingKeys.contains(key)) return AlbumNameError::duplicate;
  return std::nullopt;
}

QString albumNameErrorMessage(const l10n::AppLocalizations& texts, AlbumNameError error) {
  switch (error) {
    case AlbumNameError::empty:
      return texts.albumNameRequired();
    case AlbumNameError::tooLong:
      return texts.albumNameTooLong();
    case AlbumNameError::duplicate:
      return texts.albumNameTaken();
  }
  return texts.albumNameRequired();
}

}  // namespace vellora::views
