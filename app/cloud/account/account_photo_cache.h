#pragma once

namespace vellora::cloud {

// The account photo's cache as the account service uses it: cleared whenever the session is
// forgotten or another user signs in. Clearing never fails and is not awaited. UI thread.
class AccountPhotoCache {
 public:
  virtual ~AccountPhotoCache() = default;
  virtual void clear() = 0;
};

}  // namespace vellora::cloud
