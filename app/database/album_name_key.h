#pragma once

#include <QString>

namespace vellora::database {

// The comparison key of a text: lower-cased, every combining mark U+0300..U+036F dropped, and
// each accented Latin letter of a fixed table replaced by its base letters (é → e, æ → ae,
// œ → oe, ß → ss); every other character stays as it is (no decomposition: ǎ stays ǎ). Album
// names and the album picker's search compare through it. Pure; any thread.
QString foldNameKey(const QString& text);

// The key stored in album_model.name_key (UNIQUE): foldNameKey of the name without its
// surrounding white space, so "Été" and " ete " collide. Pure; any thread.
QString albumNameKey(const QString& name);

}  // namespace vellora::database
