#pragma once

#include <QByteArray>

namespace vellora::host::media {

// Renames `from` to `to` (encoded paths) in one step that never replaces what is at `to`,
// also when something appears there while it runs. Answers 0, or the errno value of the
// failure (EEXIST when `to` is taken). Thread-safe.
int renameNoReplace(const QByteArray& from, const QByteArray& to);

// The same move with each name taken relative to an open folder (or AT_FDCWD).
int renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace vellora::host::media
