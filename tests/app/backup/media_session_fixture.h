#pragma once

// The signed-in session of a fake-cloud test as the media client sees it, and a delta encoder
// for tests that write no delta files.

#include "app/backup/api/media_api.h"
#include "app/sync/cloud_exceptions.h"

#include <exception>
#include <optional>
#include <utility>

namespace vellora::testing {

// The signed-in session of the fixture, as the media client sees it.
class FixtureMediaAccess : public backup::MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return account; }
  QCoro::Task<kit::JsonObject> runAuthorized(backup::MediaSend request) override {
    if (!account) std::rethrow_exception(sync::SyncSignedOutException::instance());
    if (failNext) std::rethrow_exception(std::exchange(failNext, nullptr));
    auto sending = request(token);
    co_return co_await sending;
  }
  QCoro::Task<QString> deviceId() override {
    // A copy: GCC 12 moves a member named in co_return out of the object.
    QString id = device;
    co_return id;
  }

  std::optional<QString> account;
  QString token;
  QString device;
  // Thrown instead of the next request.
  std::exception_ptr failNext;
};

class FixtureDeltaEncoder : public backup::DeltaFileEncoder {
 public:
  backup::EncodedDelta encode(const QString&, qint64, const kit::JsonArray&) const override {
    return {};
  }
};

}  // namespace vellora::testing
