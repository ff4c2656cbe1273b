#pragma once

#include "app/cloud/account/account_photo_cache.h"

namespace vellora::testing {

// Counts the clears the account service asks for.
class FakePhotoCache final : public cloud::AccountPhotoCache {
 public:
  void clear() override { ++clears; }
  int clears = 0;
};

}  // namespace vellora::testing
