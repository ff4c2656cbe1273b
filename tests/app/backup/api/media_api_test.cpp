/*
 * Runs MediaApi against a canned HTTP client, a fake session and a fake delta encoder, so nothing
 * reaches the network. A test queues an answer, awaits an API call, then compares the recorded
 * request and the parsed result or error. Requests pass through the fake session, which adds the
 * token and holds the account; changing that account while an answer is pending plays out a
 * sign-out or switch. Tables cover argument limits, routes and malformed answers. Answers are
 * taken in queue order, so they must be queued before the call that uses them, and the request
 * record must be cleared where a row counts requests.
 */
#include "app/backup/api/media_api.h"
#include "app/cloud/api/http_transport_errors.h"
#include "app/core/error_name.h"
#include "app/database/json_reader.h"

#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace vellora;
using namespace vellora::backup;
using vellora::testing::await;

namespace {

// A well-formed batch id: 32 lower-case hexadecimal digits. The canned answers spell out the same
// id, so changing it here means changing them too.
const QString kBatch = QString(32, u'b');
// Gives a valid id only for a lower-case hexadecimal digit; the upper-case row of the argument
// table builds its text by hand.
QString contentId(char c) {
  return QString(64, QChar::fromLatin1(c));
}

// Answers from a list instead of the network and remembers what was sent.
class CannedHttpClient : public cloud::SyncHttpClient {
 public:
  struct Sent {
    QByteArray method;
    QUrl url;
    QByteArray body;
    QByteArray authorization;
  };
  // Tests fill this by position, so the order of the fields matters: status, body, headers, hook,
  // timeout.
  struct Canned {
    int status = 200;
    QByteArray body;
    cloud::HttpHeaders headers{};
    // Runs once the request is recorded and before its answer is given, which stands for something
    // happening while the request is under way.
    std::function<void()> beforeAnswer{};
    // When set, the send throws and the status and body of this entry are not used.
    bool timeout = false;
  };

  CannedHttpClient() : SyncHttpClient("http://127.0.0.1:9") {}

  QCoro::Task<cloud::StreamedResponse> sendStreamed(cloud::PreparedRequest request,
                                                    std::chrono::milliseconds) override {
    // Recorded before any hook or throw, so a request that times out still counts as sent. A
    // missing body is stored as an empty array, so the two cannot be told apart later.
    sent.push_back({request.method, request.request.url(), request.body.value_or(QByteArray()),
                    request.request.rawHeader("Authorization")});
    // An empty queue answers 200 with an empty object. The argument table relies on this: it
    // queues nothing and cares only whether a request went out.
    Canned canned = answers.empty() ? Canned{200, "{}"} : answers.front();
    // Removed before the hook and the timeout run, so a failing send uses up its answer as well
    // and the next call does not meet it again.
    if (!answers.empty()) answers.pop_front();
    if (canned.beforeAnswer) canned.beforeAnswer();
    if (canned.timeout) throw cloud::HttpTimeoutException();
    cloud::StreamedResponse streamed;
    streamed.status = canned.status;
    streamed.headers = canned.headers;
    const QByteArray body = canned.body;
    // The lambda keeps its own copy of the bytes, so the body can still be read after this
    // coroutine has ended.
    streamed.readBody = [body](std::chrono::milliseconds) { return cannedBody(body); };
    co_return streamed;
  }

  std::vector<Sent> sent;
  std::deque<Canned> answers;

 private:
  // A function with a by-value parameter, because the parameter is copied into the coroutine
  // frame. Captures of a coroutine lambda stay in the lambda object and could be gone by the time
  // the body resumes.
  static QCoro::Task<QByteArray> cannedBody(QByteArray body) { co_return body; }
};

// Plays the signed-in session. Both public fields are switches that tests flip, directly or from
// an answer's hook, and they keep their value until someone resets them.
class FakeSession : public MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return account; }
  QCoro::Task<kit::JsonObject> runAuthorized(MediaSend request) override {
    // The account is cleared before the throw, as if the session layer had dropped a rejected
    // session. The request is not started on this path, so the HTTP client records nothing.
    if (loseSession) {
      account.reset();
      throw sync::SyncSessionLostException("session_revoked");
    }
    // Kept in a named variable so that the task outlives the await. The token shows up in the
    // recorded header as "Bearer token-1".
    auto sending = request("token-1");
    co_return co_await sending;
  }
  QCoro::Task<QString> deviceId() override { co_return QString(32, u'd'); }

  std::optional<QString> account = QString("account-1");
  bool loseSession = false;
};

// Records what it was asked to encode and returns a fixed content, so a test can check the
// arguments without unpacking a file.
class FakeDeltaEncoder : public DeltaFileEncoder {
 public:
  EncodedDelta encode(const QString& device, qint64 createdAtMs,
                      const kit::JsonArray& entries) const override {
    lastDevice = device;
    lastCreatedAtMs = createdAtMs;
    // The entry count comes from the input; 4 is the byte length of "gzip". Two entries therefore
    // give the stats {2, 4}.
    return {"gzip", DeltaStats{static_cast<qint64>(entries.size()), 4}};
  }
  // Mutable because encode is const and still has to record its arguments.
  mutable QString lastDevice;
  mutable qint64 lastCreatedAtMs = 0;
};

class MediaApiTest : public ::testing::Test {
 protected:
  void answer(int status, const char* body, cloud::HttpHeaders headers = {}) {
    http.answers.push_back({status, body, std::move(headers)});
  }
  // Uses at(), so a missing request throws instead of reading past the end of the list.
  QString sentBody(size_t i = 0) const { return QString::fromUtf8(http.sent.at(i).body); }

  CannedHttpClient http;
  FakeSession session;
  core::ManualClock wall;
  sync::HybridLogicalClock hlc{wall};
  FakeDeltaEncoder encoder;
  // Declared last because it is built from the members above it, just as hlc needs wall. Members
  // are constructed in declaration order, so moving it up would hand it objects that do not exist
  // yet.
  MediaApi api{http, session, hlc, wall, encoder};
};

// The original has 1000 bytes and no hash, the thumbnail 300 bytes and a hash. The multipart plans
// in the canned answers are measured against those 1000 bytes, so the size cannot change alone.
ContentDescriptor item(char c, bool thumbnail = false) {
  std::map<MediaObjectKind, ObjectDescriptor> others;
  if (thumbnail) others[MediaObjectKind::thumbnail] = {300, "image/jpeg", QString(64, u'0')};
  return ContentDescriptor(contentId(c), {1000, "image/heic", std::nullopt}, others);
}

std::vector<ContentDescriptor> items(int count) {
  std::vector<ContentDescriptor> list;
  for (int i = 0; i < count; ++i) {
    // Pads the number on the left with 'a' to 64 digits: 7 becomes 63 times 'a' and a 7. The ids
    // are valid and distinct, so the limit on the number of items is what gets tested.
    list.push_back(ContentDescriptor(QString::number(i).rightJustified(64, u'a'),
                                     {1, "image/jpeg", std::nullopt}));
  }
  return list;
}

// A plan of 10-byte parts that exactly fills the object: 3 parts make 30 bytes. Each part asks for
// a URL of its own, which is what the limit of 100 counts.
UrlRequest multipartRequest(int parts) {
  UrlRequest request;
  request.contentId = contentId('c');
  request.descriptor = {parts * 10LL, "video/mp4", std::nullopt};
  request.multipart = MediaMultipart{"up", 10, parts, parts * 10LL};
  // Part numbers start at 1, as in the plan and in the answers.
  for (int n = 1; n <= parts; ++n) request.parts.push_back({n, "md5"});
  return request;
}

struct ArgumentCase {
  const char* name;
  // Tasks with different result types are wrapped to return bool, so that one table can hold them.
  std::function<QCoro::Task<bool>(MediaApi&)> call;
  const char* argument;  // nullptr: accepted and sent
  const char* message;
};

// Swallows cloud errors, since the empty canned object lacks members that many calls need and the
// question is only whether the request left. A MediaArgumentError passes through and reaches the
// table loop. The task is taken by value so that it lives in this coroutine's frame.
template <typename T>
QCoro::Task<bool> sentOnly(QCoro::Task<T> task) {
  try {
    co_await task;
  } catch (const sync::CloudException&) {
  }
  co_return true;
}

// Like sentOnly, but lets errors out, for tests where the answer's rejection is the point.
template <typename T>
QCoro::Task<bool> sentOnlyStrict(QCoro::Task<T> task) {
  co_await task;
  co_return true;
}

TEST_F(MediaApiTest, ArgumentChecksComeBeforeSending) {
  QStringList ids200;
  QStringList ids500;
  // The first 200 ids go to one list and the other 300 to the second, which then takes in the 200
  // and reaches 500. The ids are identical: repeats are accepted, and they count towards the
  // limit.
  for (int i = 0; i < 500; ++i) (i < 200 ? ids200 : ids500).append(contentId('e'));
  ids500 += ids200;
  // Limits are tried on both sides, such as 50 and 51 items. The bad ids keep their proper length,
  // for example "../" plus 29 digits makes 32, so it is the characters that are refused and not
  // the length.
  const std::vector<ArgumentCase> cases = {
      {"50 items", [](MediaApi& a) { return sentOnly(a.openBatch(items(50))); }, nullptr, ""},
      {"51 items", [](MediaApi& a) { return sentOnly(a.openBatch(items(51))); }, "items",
       "no máximo 50"},
      {"no item", [](MediaApi& a) { return sentOnly(a.openBatch({})); }, "items",
       "um lote leva pelo menos um item (o lote só de fatia é o openChanges)"},
      {"100 parts",
       [](MediaApi& a) { return sentOnly(a.batchUrls(kBatch, {multipartRequest(100)})); }, nullptr,
       ""},
      {"100 parts and the delta",
       [](MediaApi& a) {
         // The delta takes one URL too: 100 parts plus 1 makes 101, one over the limit.
         return sentOnly(a.batchUrls(kBatch, {multipartRequest(100), UrlRequest::delta()}));
       },
       "requests", "no máximo 100 URLs por chamada"},
      {"no request", [](MediaApi& a) { return sentOnly(a.batchUrls(kBatch, {})); }, "requests", ""},
      {"upper-case batch id",
       [](MediaApi& a) { return sentOnly(a.abortBatch(QString(31, u'b') + "B")); }, "batchId",
       "32 hexadecimais"},
      {"batch id with a path",
       [](MediaApi& a) { return sentOnly(a.completeBatch("../" + QString(29, u'b'), {})); },
       "batchId", "32 hexadecimais"},
      {"thumbnail in parts",
       [](MediaApi& a) {
         UploadedParts parts;
         // A single uploaded part is enough for refusal, because thumbnails go up whole.
         parts[contentId('c')][MediaObjectKind::thumbnail] = {{1, "e"}};
         return sentOnly(a.completeBatch(kBatch, {}, {}, parts));
       },
       "parts", "só o original e o par vão em partes"},
      {"purge 201",
       [ids200](MediaApi& a) { return sentOnly(a.purge(ids200 + QStringList{contentId('f')})); },
       "contentIds", "de 1 a 200"},
      {"purge 200", [ids200](MediaApi& a) { return sentOnly(a.purge(ids200)); }, nullptr, ""},
      {"restore 500", [ids500](MediaApi& a) { return sentOnly(a.restore(ids500)); }, nullptr, ""},
      {"trash 501",
       [ids500](MediaApi& a) { return sentOnly(a.trash(ids500 + QStringList{contentId('f')}, 1)); },
       "contentIds", "de 1 a 500"},
      {"restore none", [](MediaApi& a) { return sentOnly(a.restore({})); }, "contentIds",
       "de 1 a 500"},
      {"upper-case content id",
       [](MediaApi& a) { return sentOnly(a.trash({QString(64, u'A')}, 1)); }, "contentIds",
       "o SHA-256 em 64 hexadecimais minúsculos"},
      {"head since -1", [](MediaApi& a) { return sentOnly(a.head(-1)); }, "since", ""},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row so that the counts below concern this call alone.
    http.sent.clear();
    try {
      await(c.call(api));
      // Reached when the call was not refused, so a row that names an argument fails here.
      EXPECT_EQ(c.argument, nullptr) << "accepted";
      EXPECT_EQ(http.sent.size(), 1u);
    } catch (const MediaArgumentError& error) {
      // Stops the test if a row meant to be accepted was refused; comparing against a null
      // argument name below would make no sense.
      ASSERT_NE(c.argument, nullptr) << error.what();
      EXPECT_EQ(error.name(), c.argument);
      EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
      // The exception text ends in an ellipsis and must not hold eight digits of the batch id in a
      // row, so a refused value is not printed in full.
      EXPECT_TRUE(QString::fromUtf8(error.what()).endsWith(u"…"));
      EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QString(8, u'b')));
      EXPECT_TRUE(http.sent.empty());
    }
    // Checked after refusals too: a call that ends before sending must not leave the counter
    // raised.
    EXPECT_EQ(api.requestsInFlight(), 0);
  }
  // The constructor checks the id itself. "abc" has valid digits but is too short.
  EXPECT_THROW(ContentDescriptor("abc", {}), MediaArgumentError);
}

// The members shared by answers that open a change batch, without braces so they can be joined to
// others. The id equals kBatch.
const char* kChangeMembers =
    R"("batch_id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","expires_at":1,"delta_url":"https://s.test/d")";

// The given members must not be empty, or the object would start with a comma and not parse. For
// example "x":1 becomes {"x":1,"batch_id":...}.
QByteArray withChange(const char* members) {
  return QByteArray("{") + members + "," + kChangeMembers + "}";
}

TEST_F(MediaApiTest, OpenBatchSendsItemsAndReadsTargets) {
  // The first item gets plain URLs. The second gets a plan of 3 parts of 400 bytes, which covers
  // 1000 bytes as 400, 400 and 200, and has no thumbnail entry.
  http.answers.push_back(
      {200,
       R"({"urls":{)"
       R"("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":{"o":"https://s.test/o1","t":"https://s.test/t1"},)"
       R"("cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc":{"o":{"upload_id":"u1","part_size":400,"parts":3}}},)" +
           QByteArray(kChangeMembers) + "}"});
  const OpenBatch batch = await(api.openBatch({item('a', true), item('c', true)}));

  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].method, "POST");
  EXPECT_EQ(http.sent[0].url.path(), "/v1/media/vellora/batches");
  EXPECT_EQ(http.sent[0].authorization, "Bearer token-1");
  const QString object = R"({"size":1000,"mime":"image/heic"})";
  const QString thumb = R"({"size":300,"mime":"image/jpeg","sha256":")" + QString(64, u'0') + "\"}";
  // Compared as text, so the order of the members and of the items is part of the check. The hash
  // appears only where the descriptor has one.
  EXPECT_EQ(sentBody(), R"({"items":[{"content_id":")" + contentId('a') + R"(","objects":{"o":)" +
                            object + R"(,"t":)" + thumb + R"(}},{"content_id":")" + contentId('c') +
                            R"(","objects":{"o":)" + object + R"(,"t":)" + thumb + "}}]}");

  EXPECT_EQ(batch.batchId, kBatch);
  EXPECT_EQ(batch.delta, gzipTarget(QUrl("https://s.test/d")));
  const BatchItemTargets& a = batch.targets.at(contentId('a'));
  // The URL comes from the answer, the headers from the descriptor that was passed in, so a target
  // joins both sides.
  EXPECT_EQ(
      std::get<MediaPut>(a.original),
      (MediaPut{QUrl("https://s.test/o1"), uploadHeaders({1000, "image/heic", std::nullopt})}));
  EXPECT_EQ(a.thumbnail, (MediaPut{QUrl("https://s.test/t1"),
                                   uploadHeaders({300, "image/jpeg", QString(64, u'0')})}));
  const BatchItemTargets& c = batch.targets.at(contentId('c'));
  // The answer holds the upload id, part size and part count; the total of 1000 is filled in from
  // the descriptor.
  EXPECT_EQ(std::get<MediaMultipart>(c.original), (MediaMultipart{"u1", 400, 3, 1000}));
  // No "t" for an item with a thumbnail: no target, no failure.
  EXPECT_EQ(c.thumbnail, std::nullopt);
  EXPECT_EQ(api.requestsInFlight(), 0);
}

// One call mixes the three request forms: a whole object, an object in parts and the delta.
TEST_F(MediaApiTest, BatchUrlsAsksForSinglesPartsAndTheDelta) {
  UrlRequest single;
  single.contentId = contentId('a');
  single.kind = MediaObjectKind::screen;
  single.descriptor = {50, "image/jpeg", std::nullopt};
  UrlRequest parts = multipartRequest(2);
  parts.kind = MediaObjectKind::pair;
  // URLs are keyed by content id, then by kind letter; for an object in parts the part number
  // follows as text.
  answer(
      200,
      R"({"urls":{)"
      R"("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":{"s":"https://s.test/s"},)"
      R"("cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc":{"p":{"parts":{"1":"https://s.test/1","2":"https://s.test/2"}}}},)"
      R"("delta_url":"https://s.test/d","expires_at":5})");
  const UrlSet set = await(api.batchUrls(kBatch, {single, parts, UrlRequest::delta()}));

  EXPECT_EQ(http.sent.at(0).url.path(), "/v1/media/vellora/batches/" + kBatch + "/urls");
  // Sizes and types are not sent. They stay in the request objects and are needed again when the
  // targets are built from the answer.
  EXPECT_EQ(
      sentBody(),
      R"({"requests":[{"content_id":")" + contentId('a') + R"(","kind":"s"},{"content_id":")" +
          contentId('c') +
          R"(","kind":"p","parts":[{"n":1,"md5":"md5"},{"n":2,"md5":"md5"}]},{"kind":"delta"}]})");
  EXPECT_EQ(set.singles.at(contentId('a')).at(MediaObjectKind::screen),
            (MediaPut{QUrl("https://s.test/s"), uploadHeaders(single.descriptor)}));
  // Part 2 is looked up by its number, not its position, and its target combines the URL with the
  // plan and checksum of the request.
  EXPECT_EQ(set.parts.at(contentId('c')).at(MediaObjectKind::pair).at(2),
            partTarget(QUrl("https://s.test/2"), *parts.multipart, 2, "md5"));
  EXPECT_EQ(set.delta, gzipTarget(QUrl("https://s.test/d")));
}

// One call with its canned answer, the request it must produce and a summary of what was read.
struct RouteCase {
  const char* name;
  std::function<QCoro::Task<QString>(MediaApi&)> call;  // answers a summary of the result
  QByteArray answer;
  const char* method;
  const char* path;  // with the query
  const char* body;  // nullptr: none
  // An empty text means the summary is not compared as a whole; the read credential has its own
  // checks in the loop.
  QString result;
};

// Turns any result into text so that routes with different result types fit one table. Task and
// summary are taken by value, which keeps them alive in the frame across the await.
template <typename T, typename F>
QCoro::Task<QString> summarize(QCoro::Task<T> task, F summary) {
  T result = co_await task;
  co_return summary(result);
}

TEST_F(MediaApiTest, RoutesSendTheirRequestAndReadTheirAnswer) {
  const QString a = contentId('a');
  const std::vector<RouteCase> cases = {
      {"complete",
       [a](MediaApi& m) {
         UploadedParts parts;
         parts[a][MediaObjectKind::original] = {{1, "e1"}, {2, "e2"}};
         return summarize(m.completeBatch(kBatch, {3, 99}, {contentId('f')}, parts),
                          [](const CompleteResult& r) {
                            // at(0) throws if no failure was parsed, so an empty list cannot pass
                            // unnoticed. The answer's seq is null, which must be accepted.
                            return r.stored.join(",") + "|" + r.failed.at(0).reason + "|" +
                                   (r.replayed ? "replayed" : "new");
                          });
       },
       R"({"failed":[{"content_id":"x","reason":"too_big"}],"stored":["s1"],"seq":null,"used_bytes":1,"quota_bytes":2,"replayed":true})",
       "POST", "/v1/media/vellora/batches/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/complete",
       R"({"parts":{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":{"o":[{"n":1,"etag":"e1"},{"n":2,"etag":"e2"}]}},"failed":["ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"],"delta":{"entries":3,"bytes":99}})",
       "s1|too_big|replayed"},
      {"complete without parts or failures",
       [](MediaApi& m) {
         // With no parts and no failures both members are left out of the body instead of being
         // sent empty, and a delta with 0 entries is still reported.
         return summarize(m.completeBatch(kBatch, {0, 20}),
                          [](const CompleteResult& r) { return QString::number(r.stored.size()); });
       },
       R"({"failed":[],"stored":[],"seq":7,"used_bytes":1,"quota_bytes":2,"replayed":false})",
       "POST", "/v1/media/vellora/batches/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/complete",
       R"({"delta":{"entries":0,"bytes":20}})", "0"},
      {"abort",
       [](MediaApi& m) {
         return summarize(m.abortBatch(kBatch), [](bool b) { return QString(b ? "yes" : "no"); });
       },
       R"({"aborted":true})", "DELETE",
       "/v1/media/vellora/batches/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", nullptr, "yes"},
      {"changes",
       [](MediaApi& m) {
         // The request body is an empty object, not a missing one. The answer holds an extra
         // member "x", which the reader must tolerate.
         return summarize(m.openChanges(), [](const ChangeBatch& b) {
           return b.batchId + "|" + b.delta.url.toString();
         });
       },
       withChange(R"("x":1)"), "POST", "/v1/media/vellora/changes", "{}",
       kBatch + "|https://s.test/d"},
      {"trash",
       [a](MediaApi& m) {
         // The byte count 77 goes into the request as given; the change batch is read from the
         // same answer object as the trash members.
         return summarize(m.trash({a}, 77),
                          [](const TrashResult& r) { return r.changeBatch.batchId; });
       },
       withChange(R"("trash_id":"t","trashed_bytes":77)"), "POST", "/v1/media/vellora/trash",
       R"({"content_ids":["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"],"bytes":77})",
       kBatch},
      {"purge",
       [a](MediaApi& m) {
         return summarize(m.purge({a}), [](const PurgeResult& r) {
           return r.purged.join(",") + "|" + QString::number(r.freedBytes);
         });
       },
       withChange(R"("purged":["p"],"not_in_trash":[],"freed_bytes":12)"), "POST",
       "/v1/media/vellora/purge",
       R"({"content_ids":["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"]})",
       "p|12"},
      {"restore",
       [a](MediaApi& m) {
         return summarize(m.restore({a}), [](const RestoreResult& r) {
           return r.restored.join(",") + "|" + r.notInTrash.join(",");
         });
       },
       withChange(R"("restored":["r"],"not_in_trash":["n"])"), "POST", "/v1/media/vellora/restore",
       R"({"content_ids":["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"]})",
       "r|n"},
      {"head",
       [](MediaApi& m) {
         // The sequence number travels in the query and the request has no body.
         return summarize(m.head(5), [](const CatalogHead& h) {
           return QString::number(h.lastSeq) + "|" + h.base.id;
         });
       },
       R"({"generation":1,"base":{"version":1,"id":"b1","upto_seq":3,"entries":4},"last_seq":9,"deltas":[],"has_more":false,"usage":{"used_bytes":1,"extra_bytes":0,"reserved_bytes":0,"trashed_bytes":0,"quota_bytes":5},"budget":{"state":"ok"},"server_time":1})",
       "GET", "/v1/media/vellora/head?since=5", nullptr, "9|b1"},
      {"compact",
       [](MediaApi& m) {
         // The arguments are entries, expected base version and last sequence, in that order,
         // while the body lists them as 2, 30, 7. Three different numbers make a mix-up visible.
         return summarize(m.compact(7, 2, 30), [](const CompactionTarget& t) {
           return t.baseId + "|" + QString::number(t.urls.size());
         });
       },
       R"({"urls":["https://s.test/0","https://s.test/1","https://s.test/2","https://s.test/3","https://s.test/4","https://s.test/5","https://s.test/6","https://s.test/7","https://s.test/8","https://s.test/9","https://s.test/a","https://s.test/b","https://s.test/c","https://s.test/d","https://s.test/e","https://s.test/f"],"base_version":3,"base_id":"b","expires_at":1})",
       "POST", "/v1/media/vellora/compact",
       R"({"expect_base_version":2,"upto_seq":30,"entries":7})", "b|16"},
      {"compact commit",
       [](MediaApi& m) {
         // Uses the same route and members as the request for targets; the commit flag and the
         // base id are what set it apart.
         return summarize(m.commitCompaction("b", 7, 2, 30), [](const CompactionResult& r) {
           return r.baseId + "|" + QString::number(r.baseVersion);
         });
       },
       R"({"committed":true,"base_version":3,"base_id":"b","base_upto_seq":30})", "POST",
       "/v1/media/vellora/compact",
       R"({"expect_base_version":2,"upto_seq":30,"entries":7,"commit":true,"base_id":"b"})", "b|3"},
      {"read credential",
       [](MediaApi& m) {
         // The text form goes last, so it can be cut out whole even if it contained the separator.
         return summarize(m.fetchReadCredential(), [](const MediaReadCredential& c) {
           return c.prefix + "|" + c.endpoint.toString() + "|" + c.bucket + "|" +
                  QString::number(c.expiresAt.toMSecsSinceEpoch()) + "|" + c.toString();
         });
       },
       R"({"prefix":"acc/","access_key_id":"AK","secret_access_key":"SK","session_token":"ST","bucket":"bk","region":"r1","expires_at":1700000000000,"endpoint":"https://s.test"})",
       "POST", "/v1/media/vellora/read-credential", nullptr,
       ""},  // filled below: the text form is the read credential's own
      {"delete backup",
       [](MediaApi& m) {
         // The confirmation word is passed through in the body of the DELETE request.
         return summarize(m.deleteAllBackups("APAGAR"), [](QString s) { return s; });
       },
       R"({"job_id":"j1"})", "DELETE", "/v1/media/vellora", R"({"confirm":"APAGAR"})", "j1"},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    http.sent.clear();
    // A call takes exactly one answer, so the queue is empty again for the next row.
    http.answers.push_back({200, c.answer});
    const QString result = await(c.call(api));
    ASSERT_EQ(http.sent.size(), 1u);
    const CannedHttpClient::Sent& sent = http.sent[0];
    EXPECT_EQ(sent.method, c.method);
    // Scheme and host are cut off and the query stays, which leaves for example
    // /v1/media/vellora/head?since=5.
    EXPECT_EQ(sent.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), c.path);
    EXPECT_EQ(sent.body, c.body ? QByteArray(c.body) : QByteArray());
    if (!c.result.isEmpty()) {
      EXPECT_EQ(result, c.result);
    }
    // Wrapped for a comparison by content; comparing the plain character pointers would compare
    // addresses.
    if (QLatin1String(c.name) == QLatin1String("read credential")) {
      EXPECT_TRUE(result.startsWith("acc/|https://s.test|bk|1700000000000|"));
      // Section 4 is everything after the fourth separator, that is the credential's text form.
      // Neither the secret key nor the session token may appear in it, so it can go into a log
      // without them.
      EXPECT_FALSE(result.section('|', 4).contains("SK"));
      EXPECT_FALSE(result.section('|', 4).contains("ST"));
    }
    EXPECT_EQ(api.requestsInFlight(), 0);
  }
}

struct AnswerFault {
  const char* name;
  std::function<QCoro::Task<bool>(MediaApi&)> call;
  QByteArray answer;
};

// Each row is a 200 answer with one defect. The API must report it as a bad response and not hand
// out a half-filled result.
TEST_F(MediaApiTest, AnswersMissingOrMistypedMembersAreBadResponses) {
  // The original has 1000 bytes, the size the multipart plans below are checked against.
  const auto open = [](MediaApi& m) { return sentOnlyStrict(m.openBatch({item('a', true)})); };
  const QByteArray a = contentId('a').toUtf8();
  // Wraps the given value as the entry of the first item and adds valid change members, so the
  // defect lies in that value.
  const auto openAnswer = [a](const QByteArray& u, const char* change = kChangeMembers) {
    return QByteArray(R"({"urls":{")") + a + "\":" + u + "}," + change + "}";
  };
  // For the 1000-byte object, 3 parts of 100 cover just 300, and with 3 parts of 500 the first two
  // already reach the end, so the third would have nothing to carry. Types are strict as well: 1.0
  // is not an integer and 1 is not a boolean.
  const std::vector<AnswerFault> cases = {
      {"no expires_at in changes", [](MediaApi& m) { return sentOnlyStrict(m.openChanges()); },
       R"({"batch_id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","delta_url":"https://s.test/d"})"},
      {"expires_at as a double", [](MediaApi& m) { return sentOnlyStrict(m.openChanges()); },
       R"({"batch_id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","expires_at":1.0,"delta_url":"https://s.test/d"})"},
      {"batch id ../x", [](MediaApi& m) { return sentOnlyStrict(m.openChanges()); },
       R"({"batch_id":"../x","expires_at":1,"delta_url":"https://s.test/d"})"},
      {"delta url over http to another host",
       [](MediaApi& m) { return sentOnlyStrict(m.openChanges()); },
       R"({"batch_id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","expires_at":1,"delta_url":"http://s.test/d"})"},
      {"urls entry is a text", open, openAnswer(R"("https://s.test/o")")},
      {"relative original", open, openAnswer(R"({"o":"/o"})")},
      {"thumbnail url is a number", open, openAnswer(R"({"o":"https://s.test/o","t":5})")},
      {"part size 0", open, openAnswer(R"({"o":{"upload_id":"u","part_size":0,"parts":1}})")},
      {"parts do not cover the object", open,
       openAnswer(R"({"o":{"upload_id":"u","part_size":100,"parts":3}})")},
      {"parts beyond the object", open,
       openAnswer(R"({"o":{"upload_id":"u","part_size":500,"parts":3}})")},
      {"negative part size", open,
       openAnswer(R"({"o":{"upload_id":"u","part_size":-5,"parts":1}})")},
      {"complete: failed element is a text",
       [](MediaApi& m) { return sentOnlyStrict(m.completeBatch(kBatch, {})); },
       R"({"failed":["x"],"stored":[],"seq":null,"used_bytes":1,"quota_bytes":2,"replayed":false})"},
      {"complete: no used_bytes",
       [](MediaApi& m) { return sentOnlyStrict(m.completeBatch(kBatch, {})); },
       R"({"failed":[],"stored":[],"seq":null,"quota_bytes":2,"replayed":false})"},
      {"abort: aborted is 1", [](MediaApi& m) { return sentOnlyStrict(m.abortBatch(kBatch)); },
       R"({"aborted":1})"},
      {"purge: no not_in_trash",
       [](MediaApi& m) { return sentOnlyStrict(m.purge({contentId('a')})); },
       withChange(R"("purged":[],"freed_bytes":1)")},
      {"trash: no change batch",
       [](MediaApi& m) { return sentOnlyStrict(m.trash({contentId('a')}, 1)); },
       R"({"trash_id":"t","trashed_bytes":1})"},
      {"prefix without /", [](MediaApi& m) { return sentOnlyStrict(m.fetchReadCredential()); },
       R"({"prefix":"acc","access_key_id":"AK","secret_access_key":"SK","session_token":"ST","bucket":"bk","region":"r1","expires_at":1,"endpoint":"https://s.test"})"},
      {"empty prefix", [](MediaApi& m) { return sentOnlyStrict(m.fetchReadCredential()); },
       R"({"prefix":"","access_key_id":"AK","secret_access_key":"SK","session_token":"ST","bucket":"bk","region":"r1","expires_at":1,"endpoint":"https://s.test"})"},
      {"endpoint not a URL", [](MediaApi& m) { return sentOnlyStrict(m.fetchReadCredential()); },
       R"({"prefix":"acc/","access_key_id":"AK","secret_access_key":"SK","session_token":"ST","bucket":"bk","region":"r1","expires_at":1,"endpoint":"storage"})"},
      {"head delta id ../b", [](MediaApi& m) { return sentOnlyStrict(m.head(0)); },
       R"({"generation":1,"base":{"version":0,"id":"","upto_seq":0,"entries":0},"last_seq":1,"deltas":[{"seq":1,"id":"../b","entries":1,"bytes":1}],"has_more":false,"usage":{"used_bytes":1,"extra_bytes":0,"reserved_bytes":0,"trashed_bytes":0,"quota_bytes":5},"budget":{"state":"ok"},"server_time":1})"},
      {"endpoint over http to another host",
       [](MediaApi& m) { return sentOnlyStrict(m.fetchReadCredential()); },
       R"({"prefix":"acc/","access_key_id":"AK","secret_access_key":"SK","session_token":"ST","bucket":"bk","region":"r1","expires_at":1,"endpoint":"http://s.test"})"},
      {"success body not JSON", [](MediaApi& m) { return sentOnlyStrict(m.deleteAllBackups("x")); },
       "<html>"},
  };
  for (const AnswerFault& c : cases) {
    SCOPED_TRACE(c.name);
    http.answers.push_back({200, c.answer});
    try {
      await(c.call(api));
      // Reached when the defective answer was read without complaint.
      ADD_FAILURE() << "accepted";
    } catch (const sync::SyncNetworkException& error) {
      // The reason tells this apart from other network failures, such as the timeout tested
      // further down. Another exception type would leave the loop and fail the test.
      EXPECT_EQ(error.reason(), "bad_response");
    }
    EXPECT_EQ(api.requestsInFlight(), 0);
  }
}

TEST_F(MediaApiTest, RunMapsErrorsAndCancelsAfterAnAccountChange) {
  // Runs one abort call against the answer queued before it and compares the error by type name
  // and text. Queue the answer or set the session switch first, then call this.
  const auto expectFailure = [this](const char* type, const QString& text) {
    try {
      await(api.abortBatch(kBatch));
      ADD_FAILURE() << "succeeded";
    } catch (const std::exception& error) {
      EXPECT_EQ(core::errorTypeName(error), type);
      // The text is compared only for cloud errors; for another type the type name is the whole
      // check.
      if (const auto* cloud = dynamic_cast<const sync::CloudException*>(&error)) {
        EXPECT_EQ(cloud->text(), text);
      }
    }
    EXPECT_EQ(api.requestsInFlight(), 0);
    // Puts the session back after the checks, so that the next case starts signed in whatever this
    // one did.
    session.account = "account-1";
    session.loseSession = false;
  };
  answer(409, R"({"error":"conflict","message":"batch_closed"})");
  expectFailure("BatchConflictError", "BatchConflictError(409 batch_closed)");

  // The same answer after a sign-out during the request.
  http.answers.push_back({409, R"({"error":"conflict","message":"batch_closed"})", {}, [this] {
                            session.account.reset();
                          }});
  // The account is gone by the time the conflict arrives, so the call ends as canceled and the
  // conflict is not reported.
  expectFailure("MediaCanceledException", "MediaCanceledException");

  // A good answer under another account.
  http.answers.push_back(
      {200, R"({"aborted":true})", {}, [this] { session.account = "account-2"; }});
  // Success is dropped too: a result asked for by one account must not be handed to the next.
  expectFailure("MediaCanceledException", "MediaCanceledException");

  // A bad answer under another account.
  http.answers.push_back(
      {200, R"({"aborted":"yes"})", {}, [this] { session.account = "account-2"; }});
  // Here the answer would also count as a bad response; the account change takes precedence.
  expectFailure("MediaCanceledException", "MediaCanceledException");

  // The session layer cleared a rejected session.
  session.loseSession = true;
  // Nothing is queued, because the session throws before a request is sent.
  expectFailure("MediaCanceledException", "MediaCanceledException");

  // The hook is an empty function, which the client skips, and the last value turns the entry into
  // a timeout.
  http.answers.push_back({200, "", {}, {}, true});
  // The account did not change, so the network error is reported as it is.
  expectFailure("SyncNetworkException", "SyncNetworkException(timeout)");

  // The header text "5" must arrive as 5 seconds in the typed error, which shows that headers are
  // carried along with the status and body.
  answer(429, R"({"error":"rate","message":"too_many_requests"})", {{"Retry-After", "5"}});
  try {
    await(api.abortBatch(kBatch));
  } catch (const RateLimitedError& error) {
    EXPECT_EQ(error.retryAfter(), std::chrono::seconds(5));
  }
  answer(502, "<html>bad gateway</html>");
  // The body cannot be parsed, so the reason code becomes bad_response while the status 502 is
  // kept and makes it a server error.
  expectFailure("MediaServerError", "MediaServerError(502 bad_response)");

  // A mistake of ours inside the request is not translated, even after an account change.
  UrlRequest outside = multipartRequest(2);
  outside.parts.push_back({3, "md5"});  // beyond the plan
  // The answer supplies a URL for part 3 although the plan has 2 parts, so the failure comes from
  // building the target and not from a missing member.
  http.answers.push_back(
      {200,
       R"({"urls":{"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc":{"o":{"parts":{"1":"https://s.test/1","2":"https://s.test/2","3":"https://s.test/3"}}}},"expires_at":1})",
       {},
       [this] { session.account.reset(); }});
  // The hook has signed the account out, yet std::out_of_range must come through unchanged:
  // turning it into a cancellation would hide a programming mistake.
  EXPECT_THROW(await(api.batchUrls(kBatch, {outside})), std::out_of_range);
  // The counter must drop on this path as well, although the exception is not one of the API's
  // own.
  EXPECT_EQ(api.requestsInFlight(), 0);
}

TEST_F(MediaApiTest, ClockDeviceAndDeltaFiles) {
  hlc.setNodeId(QString(32, u'e'));
  const QString first = api.nextHlc();
  // Stamps are compared as text, and the order must rise even though nothing moves the manual
  // clock between the two calls.
  EXPECT_LT(first, api.nextHlc());
  // A stamp is made of 13 digits of milliseconds, a 4-digit hexadecimal counter and the node id,
  // joined by hyphens.
  const QString later = "9999999999999-00ff-" + QString(32, u'f');
  // The unreadable stamp comes first on purpose: it must be skipped without keeping the valid one
  // behind it from being taken in.
  api.observeHlcs({"not a stamp", later});
  EXPECT_EQ(hlc.lastMs(), 9'999'999'999'999);
  // The observed stamp is far ahead of the wall clock, so its time and counter are adopted as they
  // are: 00ff reads as 255, with no step added.
  EXPECT_EQ(hlc.counter(), 0xff);

  EXPECT_EQ(await(api.currentDeviceId()), QString(32, u'd'));
  const EncodedDelta delta = await(api.buildDeltaFile({kit::JsonObject{}, kit::JsonObject{}}));
  EXPECT_EQ(delta.stats, (DeltaStats{2, 4}));
  EXPECT_EQ(encoder.lastDevice, QString(32, u'd'));
  // The creation time comes from the wall clock, not from the hybrid clock, which the observed
  // stamp has just pushed far ahead.
  EXPECT_EQ(encoder.lastCreatedAtMs, wall.now().toMSecsSinceEpoch());
  // Stamps, device id and delta file are handled locally, without a request.
  EXPECT_TRUE(http.sent.empty());
}

}  // namespace
