#pragma once

#include "app/cloud/account/account_photo_cache.h"

namespace vellora::testing {

// Counts the clears the account service asks for; holds no photo.
class FakePhotoCache final : public cloud::AccountPhotoCache {
 public:
  QCoro::Task<std::optional<QString>> photoFile(QString) override { co_return std::nullopt; }
  std::optional<QString> cachedFile(const QString&) const override { return std::nullopt; }
  void clear() override { ++clears; }
  int clears = 0;
};

}  // namespace vellora::testing
