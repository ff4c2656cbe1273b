// MediaApi against the fake cloud's media routes over HTTPS with the test CA: one signed-in
// account per test, faults from the fake's control interface.

#include "app/backup/api/media_api.h"
#include "app/core/error_name.h"
#include "tests/app/backup/media_session_fixture.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/media_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSslCertificate>
#include <QTimer>

using namespace vellora;
using namespace vellora::backup;
using vellora::testing::await;

namespace {

// The API is built over a hand-filled session instead of the account service, so a test can take
// the account away in the middle of a call by changing one field.
class MediaApiCloudTest : public vellora::testing::MediaRoutesFixture {
 protected:
  void SetUp() override {
    MediaRoutesFixture::SetUp();
    if (HasFatalFailure()) return;
    access.account = session.accountId;
    access.token = session.accessToken;
    access.device = session.deviceId;
    client.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    api.emplace(*client, access, hlc, wall, encoder);
  }

  // The fault is taken by value, so adding the route changes a copy and the caller's table of
  // cases stays as it was.
  void fault(const QString& route, QJsonObject fault) {
    fault.insert("route", route);
    control->addFault(session.accountId, fault);
  }

  // The PUT a target describes, with the bytes given.
  int put(const MediaPut& target, const QByteArray& bytes) {
    // Goes through the fixture's plain HTTP client, not MediaApi, and sends the content type that
    // the target itself names. Only the status is returned.
    return http
        ->send("PUT", target.url, bytes,
               {{"content-type", target.headers.value("Content-Type").toLatin1()}})
        .status;
  }

  template <typename T>
  static QString failureOf(QCoro::Task<T>&& task) {
    // A call that succeeds gives "none", so a missing failure shows up as a text mismatch. Only
    // cloud exceptions are turned into text; any other type escapes and fails the test.
    try {
      await(std::move(task));
    } catch (const sync::CloudException& e) {
      return e.text();
    }
    return QStringLiteral("none");
  }

  vellora::testing::FixtureMediaAccess access;
  core::ManualClock wall;
  sync::HybridLogicalClock hlc{wall};
  vellora::testing::FixtureDeltaEncoder encoder;
  std::optional<cloud::SyncHttpClient> client;
  std::optional<MediaApi> api;
};

TEST_F(MediaApiCloudTest, BatchOpenedUploadedAndCompleted) {
  const QByteArray original = "the original bytes of one photo";
  const QString id = contentIdOf(original);
  const OpenBatch batch =
      await(api->openBatch({ContentDescriptor(id, {original.size(), "image/jpeg", std::nullopt})}));
  EXPECT_TRUE(isBatchId(batch.batchId));
  // Fatal because the next line looks the id up with at(), which throws when the key is absent.
  ASSERT_EQ(batch.targets.count(id), 1u);
  // The target is a variant. std::get throws if the server described anything other than a single
  // PUT for these few bytes.
  EXPECT_EQ(put(std::get<MediaPut>(batch.targets.at(id).original), original), 200);
  const QByteArray delta = "delta bytes";
  EXPECT_EQ(put(batch.delta, delta), 200);

  // The size reported must be that of the delta just uploaded, here 11 bytes, so both PUTs have to
  // be done before the batch is completed.
  const CompleteResult done = await(api->completeBatch(batch.batchId, {1, delta.size()}));
  EXPECT_EQ(done.stored, QStringList{id});
  EXPECT_TRUE(done.failed.empty());
  EXPECT_FALSE(done.replayed);
  EXPECT_EQ(api->requestsInFlight(), 0);

  // The catalog head and the read credential of the same account.
  const CatalogHead head = await(api->head(0));
  // Completing the account's first batch moves the catalog's last sequence to 1, where a new
  // account starts at 0.
  EXPECT_EQ(head.lastSeq, 1);
  const MediaReadCredential credential = await(api->fetchReadCredential());
  EXPECT_TRUE(credential.prefix.endsWith('/'));
  EXPECT_FALSE(credential.toString().contains(credential.secretAccessKey));

  // Trash and restore through change batches.
  const TrashResult trashed = await(api->trash({id}, original.size()));
  EXPECT_TRUE(isBatchId(trashed.changeBatch.batchId));
  const RestoreResult restored = await(api->restore({id}));
  EXPECT_EQ(restored.restored, QStringList{id});
}

TEST_F(MediaApiCloudTest, OpenedBatchAborts) {
  const QByteArray original = "bytes never uploaded";
  const OpenBatch batch = await(api->openBatch(
      {ContentDescriptor(contentIdOf(original), {original.size(), "image/jpeg", std::nullopt})}));
  EXPECT_TRUE(await(api->abortBatch(batch.batchId)));
  // An aborted batch is gone, not merely closed, so completing it reports not found. The first 18
  // characters are exactly the error's name, which leaves the details after it out of the
  // comparison.
  EXPECT_EQ(failureOf(api->completeBatch(batch.batchId, {0, 0})).left(18), "BatchNotFoundError");
}

// A null expected text means that only the kind of error is checked, for a case where the reason
// in brackets may vary.
struct CloudFaultCase {
  const char* name;
  QJsonObject fault;
  const char* expected;
};

TEST_F(MediaApiCloudTest, AnswerFaultsAndErrorAnswers) {
  const QString route = "POST /v1/media/{app}/changes";
  // The first five cases answer with success but a malformed body, and all must end as
  // bad_response. The next three are error statuses: the message picks the error type for 409 and
  // 429, while an HTML body still yields a server error that keeps its 503.
  const std::vector<CloudFaultCase> cases = {
      {"no expires_at",
       {{"remove", QJsonArray{"expires_at"}}},
       "SyncNetworkException(bad_response)"},
      {"batch id ../x",
       {{"set", QJsonObject{{"batch_id", "../x"}}}},
       "SyncNetworkException(bad_response)"},
      {"delta over http elsewhere",
       {{"set", QJsonObject{{"delta_url", "http://store.example/d"}}}},
       "SyncNetworkException(bad_response)"},
      {"relative delta url",
       {{"set", QJsonObject{{"delta_url", "/d"}}}},
       "SyncNetworkException(bad_response)"},
      {"a list", {{"json", QJsonArray{}}}, "SyncNetworkException(bad_response)"},
      {"batch closed",
       {{"status", 409}, {"message", "batch_closed"}, {"error", "conflict"}},
       "BatchConflictError(409 batch_closed)"},
      {"budget",
       {{"status", 429}, {"message", "media_budget_exhausted"}},
       "MediaBudgetExhaustedError(429 media_budget_exhausted)"},
      {"html 503",
       {{"status", 503}, {"body", "<html>down</html>"}},
       "MediaServerError(503 bad_response)"},
      // Qt sends again when a reused connection closes, so every attempt is cut.
      {"dropped", {{"action", "drop"}, {"count", -1}}, nullptr},
  };
  for (const CloudFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left behind, so each call meets only its own fault. A fault
    // that was not used up would otherwise answer the next case too.
    control->clearFaults(session.accountId);
    fault(route, c.fault);
    const QString failure = failureOf(api->openChanges());
    if (c.expected) {
      EXPECT_EQ(failure, c.expected);
    } else {
      EXPECT_TRUE(failure.startsWith("SyncNetworkException(")) << failure.toStdString();
    }
    // Checked after every case, because each kind of failure leaves the call by its own path and
    // must still give back its in-flight count.
    EXPECT_EQ(api->requestsInFlight(), 0);
  }
}

TEST_F(MediaApiCloudTest, SignOutDuringTheRequestCancels) {
  // The 409 is held for 300 ms and the account goes at 50 ms, so the error arrives for an account
  // that is no longer signed in. Without the sign-out this answer would be a BatchConflictError.
  fault("POST /v1/media/{app}/changes",
        {{"status", 409}, {"message", "batch_closed"}, {"delay_ms", 300}});
  auto running = api->openChanges();
  // The account goes away while the answer is on its way.
  QTimer::singleShot(50, [this] { access.account.reset(); });
  // The cancellation has to win over the server's own error, so that a caller is not told of a
  // conflict in an account it has already left.
  EXPECT_EQ(failureOf(std::move(running)), "MediaCanceledException");
  EXPECT_EQ(api->requestsInFlight(), 0);
}

TEST_F(MediaApiCloudTest, AnswerHeldPastTheTimeoutFails) {
  // The request is accepted but never answered, so only the client's own time limit can end the
  // call.
  fault("POST /v1/media/{app}/changes", {{"action", "stall"}});
  EXPECT_EQ(failureOf(api->openChanges()), "SyncNetworkException(timeout)");
  EXPECT_EQ(api->requestsInFlight(), 0);
}

}  // namespace
