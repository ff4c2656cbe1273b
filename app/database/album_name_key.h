#pragma once

#include <QString>

namespace vellora::database {

// The comparison key of an album name, stored in album_model.name_key (UNIQUE): the name
// trimmed, lower-cased, decomposed (NFD) with every combining mark U+0300..U+036F dropped,
// and the accented Latin letters that do not decompose (ø, ł, đ, ħ, ŧ, ...) folded to their
// base letter. "Été" and "ete" give the same key. Pure; any thread.
QString albumNameKey(const QString& name);

}  // namespace vellora::database
