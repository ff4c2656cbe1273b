/*
 * Looks at the index's own missing mark first and asks the locator about the item's root only when
 * that mark is absent.
 */
#include "app/library/item_availability.h"

#include "app/library/library_index.h"
#include "app/library/library_locator.h"

namespace vellora::library {

bool isUnavailable(const LibraryIndexState& state, const QString& key,
                   const LibraryLocator& locator) {
  if (state.missingKeys().contains(key)) return true;
  const std::optional<QString> rootId = state.rootIdOf(key);
  // Empty for an unlisted key and also for a listed item without a root.
  if (!rootId) return false;
  const std::optional<LibraryRoot> root = locator.rootById(*rootId);
  return root && !root->available;
}

}  // namespace vellora::library
