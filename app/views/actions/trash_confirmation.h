#pragma once

#include <QString>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// The question the trash command asks before it moves anything.
struct TrashConfirmation {
  QString title;
  QString message;
  QString confirmLabel;
  bool operator==(const TrashConfirmation&) const = default;
};

// What a trash command was given: every entry, those with a file on this computer, those
// only in the cloud, and whether any of them has a copy in the cloud.
struct TrashSelection {
  int given = 0;
  int local = 0;
  int cloudOnly = 0;
  bool touchesCloud = false;
};

// The wording follows the target platform: the Recycle Bin on Windows, the Trash elsewhere.
TrashConfirmation trashConfirmation(const l10n::AppLocalizations& texts, bool onWindows,
                                    const TrashSelection& selection);

}  // namespace vellora::views
