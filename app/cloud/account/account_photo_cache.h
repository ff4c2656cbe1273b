#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace vellora::cloud {

// The account photo's cache: the picture at the profile's photo address, downloaded once and
// kept as one file. Cleared whenever the session is forgotten or another user signs in;
// clearing never fails and is not awaited. UI thread only.
class AccountPhotoCache {
 public:
  virtual ~AccountPhotoCache() = default;
  // The local file holding the photo at `address`, or none when it cannot be had. Callers
  // asking for the same address meanwhile share one download.
  virtual QCoro::Task<std::optional<QString>> photoFile(QString address) = 0;
  // The file already known for `address`, at once, without touching the disk or the network.
  virtual std::optional<QString> cachedFile(const QString& address) const = 0;
  // Forgets every known file and download in flight and deletes the folder.
  virtual void clear() = 0;
};

}  // namespace vellora::cloud
