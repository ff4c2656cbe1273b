#pragma once

#include "app/kit/mg/dropped_file.h"
#include "app/library/folder_prompts.h"
#include "app/library/library_root.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::library {

class LibraryRootStore;
class RemoveLibraryRoot;

// The user's actions on folder roots: adding a folder from the picker or by a drop, one toast
// per outcome on the app's toast controller, and removing a root after the kit's confirmation
// dialog. A context that is gone (the window closed) shows nothing more; what it asked for
// still completes. Texts come from the context's localisation scope.
//
// Holds its collaborators, which must outlive it. UI thread only.
class FolderRootsController {
 public:
  FolderRootsController(FolderPicker& picker, LibraryRootStore& roots,
                        kit::MgToastController& toasts, RemoveLibraryRoot& remover)
      : picker_(picker), roots_(roots), toasts_(toasts), remover_(remover) {}
  FolderRootsController(const FolderRootsController&) = delete;
  FolderRootsController& operator=(const FolderRootsController&) = delete;

  // Opens the picker (never two at once: a second call meanwhile answers none) and adds the
  // chosen folder; the added root, or none.
  QCoro::Task<std::optional<LibraryRoot>> pickAndAddFolder(QPointer<QWidget> context);
  // Adds the folder and shows its outcome; the added root, or none.
  QCoro::Task<std::optional<LibraryRoot>> addFolder(QPointer<QWidget> context, QString path);
  // Asks about each dropped folder in turn and adds the confirmed ones; the last added root.
  QCoro::Task<std::optional<LibraryRoot>> addDroppedFolders(
      QPointer<QWidget> context, std::vector<kit::MgDroppedFile> entries);
  // Asks, then takes the root out of the library; true when it left. `cloudInUse` adds the
  // sentence about the cloud copy to the question.
  QCoro::Task<bool> removeFolder(QPointer<QWidget> context, LibraryRoot root, bool cloudInUse);

  bool busy() const { return busy_; }

 private:
  FolderPicker& picker_;
  LibraryRootStore& roots_;
  kit::MgToastController& toasts_;
  RemoveLibraryRoot& remover_;
  bool busy_ = false;
};

}  // namespace vellora::library
