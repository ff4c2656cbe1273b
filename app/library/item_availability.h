#pragma once

#include <QString>

namespace vellora::library {

class LibraryIndexState;
class LibraryLocator;

// Whether an item of the index cannot be reached: its file is missing, or its root is known to
// the locator's cache and not available. A key not listed, or under a root the cache does not
// know, can be.
bool isUnavailable(const LibraryIndexState& state, const QString& key,
                   const LibraryLocator& locator);

}  // namespace vellora::library
