/*
 * Picks at most one notice for the roots that cannot be reached: the list is walked in order,
 * available roots and dismissed keys are passed over, and the first root left gives the text.
 */
#include "app/library/unavailable_root_notice.h"

#include "app/l10n/app/app_localizations.h"

namespace vellora::library {

QString unavailableRootNoticeKey(const LibraryRoot& root) {
  const RootUnavailableReason reason =
      root.unavailableReason.value_or(RootUnavailableReason::missing);
  return root.id + u'|' + core::enumText(reason);
}

std::optional<RootNotice> unavailableRootNotice(const l10n::AppLocalizations& texts,
                                                const std::vector<LibraryRoot>& roots,
                                                const DismissedNoticeKeys& dismissed) {
  for (const LibraryRoot& root : roots) {
    if (root.available) continue;
    const QString key = unavailableRootNoticeKey(root);
    if (dismissed.contains(key)) continue;
    switch (root.unavailableReason.value_or(RootUnavailableReason::missing)) {
      case RootUnavailableReason::inTrash:
        return RootNotice{key, texts.folderInTrash(root.displayName)};
      case RootUnavailableReason::denied:
        return RootNotice{key, texts.folderAccessDenied(root.displayName)};
      case RootUnavailableReason::missing:
        // A root with no reason comes this way too, so it gets the text of a missing one, just as
        // its key does.
        break;
    }
    return RootNotice{key, texts.folderUnavailableDisconnected(root.displayName)};
  }
  return std::nullopt;
}

}  // namespace vellora::library
