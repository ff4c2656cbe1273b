/*
 * Checks how the snapshot, pull and push calls build their HTTP requests and read the answers,
 * without a network. A recording client takes the place of the real one: a test sets its canned
 * JSON answer, awaits a call, then looks at the requests and timeouts the client kept, in sending
 * order. The last two tests cover failures, one raised before anything is sent and one raised by
 * an answer that does not parse.
 */
#include "app/sync/sync_requests.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <stdexcept>
#include <vector>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;

namespace {

// The body is taken by value so that it lives in the coroutine's own frame; a reference could
// dangle by the time the task is awaited.
QCoro::Task<QByteArray> cannedBody(QByteArray body) {
  co_return body;
}

// Keeps every request it is handed and answers each with `answer`.
class RecordingHttpClient final : public cloud::SyncHttpClient {
 public:
  // The base class needs an address, but the override below answers in its place, so nothing
  // connects to it.
  RecordingHttpClient() : cloud::SyncHttpClient(QStringLiteral("http://127.0.0.1:9")) {}

  QCoro::Task<cloud::StreamedResponse> sendStreamed(cloud::PreparedRequest request,
                                                    std::chrono::milliseconds timeout) override {
    requests.push_back(request);
    timeouts.push_back(timeout);
    // Copied at the time of the request, so the response does not depend on the client or on a
    // later change of `answer`.
    QByteArray body = answer;
    co_return cloud::StreamedResponse{
        200, {}, [body](std::chrono::milliseconds) { return cannedBody(body); }};
  }

  QByteArray answer;
  std::vector<cloud::PreparedRequest> requests;
  std::vector<std::chrono::milliseconds> timeouts;
};

QString pathAndQuery(const cloud::PreparedRequest& request) {
  return request.request.url().path() + u'?' + request.request.url().query();
}

TEST(SyncRequestsTest, SnapshotPagesCarryAfterOnlyAfterTheFirst) {
  RecordingHttpClient http;
  http.answer = R"({"state": [], "next_after": "k2", "has_more": true, "cursor": 4,
                    "max_schema_version": 1})";
  const SnapshotPage first = await(sendSyncSnapshot(http, "vellora", std::nullopt, "tok"));
  // Feeds the first page's `next_after` back in, as a caller walking the pages would, so `k2` has
  // to survive both parsing and building the address.
  await(sendSyncSnapshot(http, "vellora", first.nextAfter, "tok"));
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(pathAndQuery(http.requests[0]), "/v1/sync/vellora/snapshot?limit=500");
  EXPECT_EQ(pathAndQuery(http.requests[1]), "/v1/sync/vellora/snapshot?after=k2&limit=500");
  EXPECT_EQ(http.requests[0].method, "GET");
  // Snapshots and pulls are given a full minute, while the push test below expects the client's
  // default timeout.
  EXPECT_EQ(http.timeouts[0], std::chrono::milliseconds(60'000));
}

TEST(SyncRequestsTest, PullAsksSinceTheCursor) {
  RecordingHttpClient http;
  http.answer = R"({"changes": [], "next_cursor": 41, "has_more": false,
                    "max_schema_version": 1})";
  EXPECT_EQ(await(sendSyncPull(http, "tessaran", 40, "tok")).nextCursor, 41);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(pathAndQuery(http.requests[0]), "/v1/sync/tessaran/pull?since=40&limit=500");
  EXPECT_EQ(http.timeouts[0], std::chrono::milliseconds(60'000));
}

TEST(SyncRequestsTest, PushSendsTheRequestWithTheBearerToken) {
  RecordingHttpClient http;
  http.answer = R"({"accepted_until_seq": 9, "first_seq": 8, "rejected": [{"index": 1}],
                    "max_schema_version": 1, "replayed": false, "server_time": 5})";
  const PushRequest request{QString(32, u'e'), 7, {{"settings", "theme", "h", true, 1, {}}}};
  const PushResult result = await(sendSyncPush(http, "vellora", request, "secret-token"));
  // The answer lists rejections as objects with an `index`; the result keeps just the numbers.
  EXPECT_EQ(result.rejected, std::vector<qint64>{1});
  ASSERT_EQ(http.requests.size(), 1u);
  const cloud::PreparedRequest& sent = http.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.request.url().path(), "/v1/sync/vellora/push");
  EXPECT_EQ(sent.request.rawHeader("Authorization"), "Bearer secret-token");
  // The body must be exactly the request's own JSON encoding, so nothing is added or reordered on
  // the way out.
  EXPECT_EQ(sent.body, kit::encodeJson(request.toJson()).toUtf8());
  EXPECT_EQ(http.timeouts[0], cloud::SyncHttpClient::kDefaultTimeout);
}

TEST(SyncRequestsTest, AnUnknownAppKeyIsRefusedBeforeSending) {
  RecordingHttpClient http;
  // The key becomes part of the path, so one with `../` in it could point the request at another
  // route. It is refused with an exception, and the empty request list shows that this happens
  // before sending.
  EXPECT_THROW(await(sendSyncPull(http, "../media/vellora", 0, "tok")), std::invalid_argument);
  EXPECT_TRUE(http.requests.empty());
}

TEST(SyncRequestsTest, AMalformedAnswerFailsAsAWireFailure) {
  RecordingHttpClient http;
  http.answer = R"({"changes": [null], "next_cursor": 1, "has_more": false,
                    "max_schema_version": 1})";
  // One null entry fails the whole page instead of being skipped; skipping it would let the cursor
  // move past a change that was never read.
  EXPECT_THROW(await(sendSyncPull(http, "vellora", 0, "tok")), SyncWireFormatException);
}

}  // namespace
