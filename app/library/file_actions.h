#pragma once

#include "app/library/library_locator.h"
#include "app/library/media_bridge.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellora::library {

// The file actions of the library that go through the host: showing an item's file in the
// system file manager.
//
// Holds the locator and the media bridge, which must outlive it. UI thread only.
class LibraryFileActions {
 public:
  // Shows an error toast over the window that holds `context`.
  using ErrorToast = std::function<void(QWidget* context, const QString& message)>;

  LibraryFileActions(LibraryLocator& locator, MediaBridge& media, ErrorToast toast)
      : locator_(locator), media_(media), toast_(std::move(toast)) {}
  LibraryFileActions(const LibraryFileActions&) = delete;
  LibraryFileActions& operator=(const LibraryFileActions&) = delete;

  // Reveals the item's file when the item is a local one, its root is available and the file
  // is not missing; false otherwise (the host is not asked). Errors other than the host's
  // refusals reach the caller.
  QCoro::Task<bool> revealLibraryItem(QString itemKey);

  // The user's "show in file manager": when the file was not shown (or the attempt failed,
  // which is also logged) and `context` still exists, the error toast says so.
  QCoro::Task<> revealInFinder(QPointer<QWidget> context, QString itemKey);

 private:
  LibraryLocator& locator_;
  MediaBridge& media_;
  ErrorToast toast_;
};

}  // namespace vellora::library
