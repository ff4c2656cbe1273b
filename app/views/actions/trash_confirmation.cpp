/*
 * Chooses the texts of the trash question from the counts of the selection and the platform.
 */
#include "app/views/actions/trash_confirmation.h"

#include "app/l10n/app/app_localizations.h"

namespace vellora::views {

TrashConfirmation trashConfirmation(const l10n::AppLocalizations& texts, bool onWindows,
                                    const TrashSelection& selection) {
  // Without local files the platform does not matter, and the question speaks of the cloud alone.
  if (selection.local == 0) {
    return {texts.deleteFromCloudTitle(), texts.deleteCloudOnlyMessage(selection.cloudOnly),
            texts.deleteAction()};
  }
  TrashConfirmation asked;
  asked.title = onWindows ? texts.moveToRecycleBinConfirm(selection.given)
                          : texts.moveToTrashConfirm(selection.given);
  asked.message = onWindows ? texts.moveToRecycleBinMessage() : texts.moveToTrashMessage();
  asked.confirmLabel = onWindows ? texts.moveToRecycleBin() : texts.moveToTrash();
  // Of 5 given, 3 local and 2 only in the cloud, the title says 5 and the added sentence gets 3
  // and 2; with none only in the cloud, the backup sentence is added instead.
  if (selection.touchesCloud) {
    asked.message += u' ';
    asked.message += selection.cloudOnly > 0
                         ? texts.deleteMixedMessage(selection.local, selection.cloudOnly)
                         : texts.deleteAlsoLeavesBackupMessage();
  }
  return asked;
}

}  // namespace vellora::views
