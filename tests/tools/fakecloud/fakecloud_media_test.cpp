/*
 * Exercises the media backup routes of the fake cloud over HTTP and checks statuses, error
 * messages and the counters that /head reports. Most flows open a batch, upload to the URLs in its
 * answer, complete it and then read /head to see the effect. The requests of a test share one
 * account, so its log, trash, base and reserved bytes carry over and the order of the steps
 * matters. To learn whether an object is really there, tests go past the API and read storage
 * directly with a credential from /read-credential.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "tests/tools/fakecloud/media_fixture.h"
#include "tools/fakecloud/storage_signer.h"

namespace vellora::testing {
namespace {

class MediaRoutesTest : public MediaRoutesFixture {
 protected:
  // With 1000 bytes, declared sizes alone can reach the limit: one object of 1001 is over, and so
  // are two of 600 together. Sums in the tests depend on this number.
  QJsonObject accountOptions() const override { return {{"quota_bytes", 1000}}; }

  // Anchored at both ends and limited to lower case, so an upper-case id fails. A missing member
  // reads as an empty string and fails for a positive length.
  static bool isHex(const QJsonValue& value, int length) {
    return QRegularExpression(QString("^[0-9a-f]{%1}$").arg(length))
        .match(value.toString())
        .hasMatch();
  }
  // A relative path has no scheme and fails, as does plain http. The type check covers a missing
  // member, which is not a string.
  static bool isAbsoluteUrl(const QJsonValue& value) {
    const QUrl url(value.toString());
    return value.isString() && url.isValid() && url.scheme() == "https";
  }
  // Opens a batch that holds a log slice and no content items. The whole answer is returned
  // because commitSlice takes it, not just the id.
  QJsonObject openChanges() { return post("/changes", QJsonObject{}).json(); }

  // A GET of one storage key signed in headers with a read credential.
  HttpResult readWith(const QJsonObject& credential, const QString& key) {
    // The signer's settings are all taken from the credential answer, so a read also puts its
    // endpoint, bucket and region to use.
    fakecloud::StorageConfig config;
    config.endpoint = QUrl(credential["endpoint"].toString());
    config.bucket = credential["bucket"].toString();
    config.accessKey = credential["access_key_id"].toString();
    config.secretKey = credential["secret_access_key"].toString();
    config.region = credential["region"].toString();
    QUrl url = config.endpoint;
    // Path-style address: the bucket is the first segment and the key follows, as in
    // /bucket/prefix/o/id. It must be complete before signing, because the signature covers the
    // path.
    url.setPath("/" + config.bucket + "/" + key);
    // The session token is handed to the signer as a header, since a temporary key pair is not
    // enough without it. The signing time is the real clock, which the expiry test relies on.
    const fakecloud::HeaderList headers = fakecloud::signedHeaders(
        config, "GET", url,
        {{"x-amz-security-token", credential["session_token"].toString().toLatin1()}}, {},
        QDateTime::currentMSecsSinceEpoch());
    // The headers go out exactly as signed; changing a signed one here would invalidate the
    // signature.
    return http->send("GET", url, {}, headers);
  }
};

// The requests have no body and name a batch that was not opened, so the 401 must win over a 400
// or 404 that the same request could earn with a token.
TEST_F(MediaRoutesTest, EveryMediaRouteAnswers401WithoutBearer) {
  const QString batch = "/batches/0123456789abcdef0123456789abcdef";
  const QPair<QByteArray, QString> routes[] = {
      {"POST", "/batches"}, {"POST", batch + "/urls"},    {"POST", batch + "/complete"},
      {"DELETE", batch},    {"POST", "/changes"},         {"POST", "/trash"},
      {"POST", "/purge"},   {"POST", "/restore"},         {"GET", "/head?since=0"},
      {"POST", "/compact"}, {"POST", "/read-credential"}, {"DELETE", ""},
  };
  for (const auto& [method, path] : routes) {
    const HttpResult result = http->send(method, mediaUrl(peers.api, path));
    EXPECT_EQ(result.status, 401) << method.constData() << ' ' << path.toStdString();
    EXPECT_EQ(result.json()["message"].toString(), "missing_token") << path.toStdString();
  }
}

TEST_F(MediaRoutesTest, OpenBatchHandsOutTargetsForEachItem) {
  const QByteArray withThumb = "photo one";
  const QByteArray bare = "photo two";
  // The first item declares a second object besides the original, the other does not; the answer
  // must follow that difference.
  const HttpResult result =
      post("/batches", {{"items", QJsonArray{item(withThumb, "thumb"), item(bare)}}});
  ASSERT_EQ(result.status, 200) << result.body.toStdString();
  const QJsonObject answer = result.json();
  EXPECT_TRUE(isHex(answer["batch_id"], 32));
  EXPECT_TRUE(answer["expires_at"].isDouble());
  EXPECT_TRUE(isAbsoluteUrl(answer["delta_url"]));
  // URLs are nested by content id, then by object kind.
  const QJsonObject first = answer["urls"][contentIdOf(withThumb)].toObject();
  EXPECT_TRUE(isAbsoluteUrl(first["o"]));
  EXPECT_TRUE(isAbsoluteUrl(first["t"]));
  const QJsonObject second = answer["urls"][contentIdOf(bare)].toObject();
  EXPECT_TRUE(isAbsoluteUrl(second["o"]));
  // A kind that the item did not declare gets no URL.
  EXPECT_FALSE(second.contains("t"));
  const QJsonObject usage = get("/head?since=0").json()["usage"].toObject();
  // Opening alone reserves the declared sizes, before a byte is uploaded: 9 + 5 + 9 = 23, where 5
  // is the length of "thumb".
  EXPECT_EQ(usage["reserved_bytes"].toInteger(), withThumb.size() + 5 + bare.size());
}

TEST_F(MediaRoutesTest, OpenBatchRefusesBadItemsWithTheirReason) {
  const QJsonObject good = item("fits");
  QJsonArray fiftyOne;
  // The contents differ from each other, so the refusal is about the count and not about
  // duplicates.
  for (int i = 0; i < 51; ++i) fiftyOne.append(item(QByteArray::number(i)));
  QJsonObject badId = good;
  badId["content_id"] = good["content_id"].toString().toUpper();
  QJsonObject noOriginal = good;
  noOriginal["objects"] = QJsonObject{{"t", object(3)}};
  QJsonObject hugePair = item("pair");
  // 6LL << 30 is 6442450944 bytes, or 6 GiB, above the 5 GiB that S3 takes in a single PUT. The LL
  // is needed because the value does not fit in 32 bits.
  hugePair["objects"] = QJsonObject{{"o", object(4)}, {"p", object(6LL << 30, "video/quicktime")}};
  QJsonObject overQuota = item("big");
  // One byte above the quota of 1000, and far below the single PUT limit, so the quota is what
  // refuses it.
  overQuota["objects"] = QJsonObject{{"o", object(1001)}};
  struct Case {
    const char* name;
    QJsonArray items;
    int status;
    QString message;
    int index;  // -1: none in the answer
  };
  // A good item placed first moves the faulty one to index 1, which shows that the index is really
  // worked out. For duplicates it names the second occurrence. The 6 GiB pair is over the quota
  // too, yet must answer object_too_large, so the size check comes first.
  const Case cases[] = {
      {"none", {}, 400, "invalid_item_count", -1},
      {"51 items", fiftyOne, 400, "invalid_item_count", -1},
      {"upper-case id", {good, badId}, 400, "invalid_content_id", 1},
      {"same content twice", {good, good}, 400, "duplicate_content_id", 1},
      {"no original", {noOriginal}, 400, "invalid_item", 0},
      {"pair above the single PUT limit", {good, hugePair}, 413, "object_too_large", 1},
      {"over the quota", {overQuota}, 413, "quota_exceeded", -1},
  };
  for (const Case& c : cases) {
    const HttpResult result = post("/batches", {{"items", c.items}});
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.json()["message"].toString(), c.message) << c.name;
    // The fallback of -1 keeps a missing index apart from a real index 0, which the "no original"
    // case expects.
    EXPECT_EQ(result.json()["index"].toInt(-1), c.index) << c.name;
  }
  // Neither this refusal nor the ones in the loop may leave bytes reserved. The fallback of -1
  // makes a missing counter fail instead of passing as 0.
  const QJsonObject quota = post("/batches", {{"items", QJsonArray{overQuota}}}).json();
  EXPECT_EQ(quota["used_bytes"].toInteger(-1), 0);
  EXPECT_EQ(quota["reserved_bytes"].toInteger(-1), 0);
  EXPECT_EQ(quota["quota_bytes"].toInteger(-1), 1000);
}

// Sizes are only declared here and nothing is uploaded, so the used bytes stay out of the sum: 600
// fits into 1000, while 600 + 600 = 1200 does not.
TEST_F(MediaRoutesTest, OpenBatchesReserveTheirBytesAgainstTheQuota) {
  QJsonObject first = item("first");
  first["objects"] = QJsonObject{{"o", object(600)}};
  QJsonObject second = item("second");
  second["objects"] = QJsonObject{{"o", object(600)}};
  const QJsonObject opened = post("/batches", {{"items", QJsonArray{first}}}).json();
  const HttpResult refused = post("/batches", {{"items", QJsonArray{second}}});
  EXPECT_EQ(refused.status, 413);
  // Shows the bytes of the first batch alone; the refused 600 are not added.
  EXPECT_EQ(refused.json()["reserved_bytes"].toInteger(), 600);
  // Aborting gives the reservation back.
  const HttpResult aborted =
      http->bearer("DELETE", mediaUrl(peers.api, "/batches/" + opened["batch_id"].toString()),
                   session.accessToken);
  EXPECT_TRUE(aborted.json()["aborted"].toBool());
  // The same request that got 413 now passes, because the abort brought the reservation from 600
  // back to 0.
  EXPECT_EQ(post("/batches", {{"items", QJsonArray{second}}}).status, 200);
}

TEST_F(MediaRoutesTest, UrlRequestsAreCountedAndMustNameTheirBatch) {
  const QByteArray original = "original";
  const QString id = contentIdOf(original);
  QJsonObject full = item(original);
  // Three declared objects of 8 + 9 + 10 = 27 bytes, well within the quota. "t" is left out on
  // purpose, for the undeclared case below.
  full["objects"] =
      QJsonObject{{"o", object(8)}, {"p", object(9, "video/quicktime")}, {"s", object(10)}};
  const QString batch =
      post("/batches", {{"items", QJsonArray{full}}}).json()["batch_id"].toString();
  // A delta request names no content, since the slice belongs to the batch as a whole. Its URL
  // comes back beside the nested ones, as delta_url.
  const HttpResult urls =
      post("/batches/" + batch + "/urls",
           {{"requests", QJsonArray{QJsonObject{{"content_id", id}, {"kind", "p"}},
                                    QJsonObject{{"content_id", id}, {"kind", "s"}},
                                    QJsonObject{{"kind", "delta"}}}}});
  ASSERT_EQ(urls.status, 200) << urls.body.toStdString();
  EXPECT_TRUE(isAbsoluteUrl(urls.json()["urls"][id]["p"]));
  EXPECT_TRUE(isAbsoluteUrl(urls.json()["urls"][id]["s"]));
  EXPECT_TRUE(isAbsoluteUrl(urls.json()["delta_url"]));
  EXPECT_TRUE(urls.json()["expires_at"].isDouble());

  QJsonArray hundredAndOne;
  // The same request 101 times: repeats count towards the limit and are not merged first.
  for (int i = 0; i < 101; ++i) hundredAndOne.append(QJsonObject{{"kind", "delta"}});
  const QString changes = openChanges()["batch_id"].toString();
  // A valid request for the item batch, so the cases that reuse it with another batch fail because
  // of that batch.
  const QJsonArray pair{QJsonObject{{"content_id", id}, {"kind", "p"}}};
  struct Case {
    const char* name;
    QString batch;
    QJsonArray requests;
    int status;
    QString message;
  };
  // The messages also fix the order of the checks: a change batch answers batch_kind, not
  // content_not_in_batch. In the last case %2F is an encoded slash, so the text stays within one
  // path segment and must be refused as an id, not followed as a path.
  const Case cases[] = {
      {"101 URLs", batch, hundredAndOne, 400, "too_many_urls"},
      {"no requests", batch, {}, 400, "invalid_request"},
      {"content of no item",
       batch,
       {QJsonObject{{"content_id", contentIdOf("other")}, {"kind", "o"}}},
       400,
       "content_not_in_batch"},
      {"undeclared object",
       batch,
       {QJsonObject{{"content_id", id}, {"kind", "t"}}},
       400,
       "object_not_in_batch"},
      {"parts of a single PUT",
       batch,
       {QJsonObject{{"content_id", id},
                    {"kind", "o"},
                    {"parts", QJsonArray{QJsonObject{{"n", 1}, {"md5", "x"}}}}}},
       400,
       "object_not_multipart"},
      {"objects of a change batch", changes, pair, 409, "batch_kind"},
      {"unknown batch", "0123456789abcdef0123456789abcdef", pair, 404, "batch_not_found"},
      {"upper-case id", batch.toUpper(), pair, 400, "invalid_batch_id"},
      {"a path in the id", "..%2F" + batch, pair, 400, "invalid_batch_id"},
  };
  for (const Case& c : cases) {
    const HttpResult result = post("/batches/" + c.batch + "/urls", {{"requests", c.requests}});
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.json()["message"].toString(), c.message) << c.name;
  }
}

// Commits three slices in a row. Sequence numbers are given out at completion, from 1 upwards, so
// the order of these calls decides the numbers checked below.
TEST_F(MediaRoutesTest, CompletedSlicesFormTheLogTheHeadLists) {
  const QJsonObject first = openChanges();
  EXPECT_TRUE(isHex(first["batch_id"], 32));
  EXPECT_TRUE(first["expires_at"].isDouble());
  EXPECT_EQ(commitSlice(first, "slice one", 3)["seq"].toInteger(), 1);
  EXPECT_EQ(commitSlice(openChanges(), "slice two!", 4)["seq"].toInteger(), 2);
  // A slice without entries adds nothing to the log.
  EXPECT_TRUE(commitSlice(openChanges(), "empty", 0)["seq"].isNull());

  // since is exclusive: with 1, the slice numbered 1 is left out and just number 2 comes back.
  const QJsonObject head = get("/head?since=1").json();
  EXPECT_EQ(head["generation"].toInteger(), 1);
  EXPECT_EQ(head["last_seq"].toInteger(), 2);
  // The fallback of true makes a missing has_more fail.
  EXPECT_FALSE(head["has_more"].toBool(true));
  const QJsonArray deltas = head["deltas"].toArray();
  // Must stop the test on a mismatch, because the lines below index the first element.
  ASSERT_EQ(deltas.size(), 1);
  EXPECT_EQ(deltas[0]["seq"].toInteger(), 2);
  EXPECT_TRUE(isHex(deltas[0]["id"], 32));
  EXPECT_EQ(deltas[0]["entries"].toInteger(), 4);
  // The length of "slice two!", 10 bytes, while the 4 entries are the count given at the commit.
  EXPECT_EQ(deltas[0]["bytes"].toInteger(), 10);
  // Two and not three, because the slice without entries was left out of the log.
  EXPECT_EQ(get("/head?since=0").json()["deltas"].toArray().size(), 2);
  const QJsonObject base = head["base"].toObject();
  // No compaction has run yet, so the base is still at version 0. The odd fallbacks here make
  // missing members fail.
  EXPECT_EQ(base["version"].toInteger(-1), 0);
  EXPECT_EQ(base["id"].toString("x"), "");
  EXPECT_TRUE(base["upto_seq"].isDouble() && base["entries"].isDouble());
  for (const char* member :
       {"used_bytes", "extra_bytes", "reserved_bytes", "trashed_bytes", "quota_bytes"}) {
    EXPECT_TRUE(head["usage"][member].isDouble()) << member;
  }
  EXPECT_EQ(head["budget"]["state"].toString(), "ok");
  EXPECT_TRUE(head["server_time"].isDouble());
  // A negative or non-numeric value is refused, not read as 0, which would list the log from its
  // start.
  for (const char* since : {"-1", "x", ""}) {
    EXPECT_EQ(get(QString("/head?since=") + since).status, 400) << since;
  }
}

// Follows one content from stored to trashed, restored, trashed again and purged. Each step needs
// the state left by the one before. The answers also carry a change batch, with the id and URL for
// the slice that records the move.
TEST_F(MediaRoutesTest, TrashRestoreAndPurgeMoveContentsAndOpenChangeBatches) {
  const QByteArray original = "to be trashed";
  const QString id = storeContent(original);
  const QString stranger = contentIdOf("never stored");
  // 13 is the length of "to be trashed", the same number the answer and the usage must show.
  const HttpResult trashed = post("/trash", {{"content_ids", QJsonArray{id}}, {"bytes", 13}});
  ASSERT_EQ(trashed.status, 200) << trashed.body.toStdString();
  EXPECT_TRUE(trashed.json()["trash_id"].isString());
  EXPECT_EQ(trashed.json()["trashed_bytes"].toInteger(), original.size());
  EXPECT_TRUE(isHex(trashed.json()["batch_id"], 32));
  EXPECT_TRUE(isAbsoluteUrl(trashed.json()["delta_url"]));
  EXPECT_EQ(get("/head?since=0").json()["usage"].toObject()["trashed_bytes"].toInteger(),
            original.size());

  // An id that is not in the trash does not fail the request; it is listed apart while the other
  // one is restored.
  const QJsonObject restored = post("/restore", {{"content_ids", QJsonArray{id, stranger}}}).json();
  EXPECT_EQ(restored["restored"].toArray(), QJsonArray{id});
  EXPECT_EQ(restored["not_in_trash"].toArray(), QJsonArray{stranger});
  EXPECT_TRUE(restored["expires_at"].isDouble());

  // Purging takes only what is in the trash.
  EXPECT_EQ(post("/purge", {{"content_ids", QJsonArray{id}}}).json()["purged"].toArray(),
            QJsonArray{});
  // Back into the trash, since the restore above took it out and the purge below needs it there.
  post("/trash", {{"content_ids", QJsonArray{id}}, {"bytes", 0}});
  const QJsonObject credential = post("/read-credential", {}).json();
  const QString key = credential["prefix"].toString() + "o/" + id;
  // Trashing keeps the object in storage: it can still be read until the purge.
  EXPECT_EQ(readWith(credential, key).status, 200);
  const QJsonObject purged = post("/purge", {{"content_ids", QJsonArray{id, stranger}}}).json();
  EXPECT_EQ(purged["purged"].toArray(), QJsonArray{id});
  EXPECT_EQ(purged["not_in_trash"].toArray(), QJsonArray{stranger});
  EXPECT_EQ(purged["freed_bytes"].toInteger(), original.size());
  EXPECT_TRUE(isHex(purged["batch_id"], 32));
  // The same credential and key as before, so 404 instead of 403 means that access is still
  // granted and the object itself is gone.
  EXPECT_EQ(readWith(credential, key).status, 404);
  EXPECT_EQ(get("/head?since=0").json()["usage"].toObject()["used_bytes"].toInteger(-1), 0);
}

TEST_F(MediaRoutesTest, TrashRoutesCheckTheirContentIds) {
  QJsonArray twoHundredOne;
  for (int i = 0; i < 201; ++i) twoHundredOne.append(contentIdOf(QByteArray::number(i)));
  // A copy by value: appending 300 more ids leaves the first array at 201.
  QJsonArray fiveHundredOne = twoHundredOne;
  for (int i = 201; i < 501; ++i) fiveHundredOne.append(contentIdOf(QByteArray::number(i)));
  const QJsonArray upper{contentIdOf("x").toUpper()};
  // Purge is tested with a smaller count than trash and restore. The other cases are an empty
  // list, a missing bytes member and an id in upper case.
  const QPair<QString, QJsonObject> refused[] = {
      {"/purge", {{"content_ids", twoHundredOne}}},
      {"/restore", {{"content_ids", fiveHundredOne}}},
      {"/trash", {{"content_ids", fiveHundredOne}, {"bytes", 0}}},
      {"/trash", {{"content_ids", QJsonArray{}}, {"bytes", 0}}},
      {"/trash", {{"content_ids", QJsonArray{contentIdOf("x")}}}},
      {"/restore", {{"content_ids", upper}}},
  };
  for (const auto& [path, body] : refused) {
    const HttpResult result = post(path, body);
    EXPECT_EQ(result.status, 400) << path.toStdString() << ' ' << result.body.toStdString();
  }
  // Down to 200 ids, which pass although none of them was stored, so the refusal above was due to
  // the count alone.
  twoHundredOne.removeLast();
  EXPECT_EQ(post("/purge", {{"content_ids", twoHundredOne}}).status, 200);
}

TEST_F(MediaRoutesTest, CompactionUploadsShardsThenCommitsTheBase) {
  // Gives the log its sequence number 1, which upto_seq refers to below.
  commitSlice(openChanges(), "one slice", 1);
  // Starts from a valid body and lets extra override it: insert replaces a key that exists, so a
  // test spells out only what differs.
  const auto compact = [this](const QJsonObject& extra) {
    QJsonObject body{{"expect_base_version", 0}, {"upto_seq", 1}, {"entries", 7}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
    return post("/compact", body);
  };
  // The base is still at version 0, so a caller expecting 1 is working from another state and is
  // turned away.
  EXPECT_EQ(compact({{"expect_base_version", 1}}).json()["message"].toString(), "base_changed");
  // The log ends at 1, so a base cannot cover it up to 2.
  EXPECT_EQ(compact({{"upto_seq", 2}}).status, 400);
  const HttpResult target = compact({});
  ASSERT_EQ(target.status, 200) << target.body.toStdString();
  const QJsonArray urls = target.json()["urls"].toArray();
  ASSERT_EQ(urls.size(), 16);
  // The version the base will have once committed; until then the current one remains 0.
  EXPECT_EQ(target.json()["base_version"].toInteger(), 1);
  EXPECT_TRUE(target.json()["expires_at"].isDouble());
  const QString baseId = target.json()["base_id"].toString();
  // Merged into the default body, so the commit repeats the expected version, sequence number and
  // entry count of the first call.
  const QJsonObject commit{{"commit", true}, {"base_id", baseId}};

  // Nothing has been uploaded to the 16 URLs yet, so the commit has to be refused without using up
  // the base id, which is committed below.
  const HttpResult early = compact(commit);
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(early.json()["message"].toString(), "base_missing");
  for (const QJsonValue& url : urls) EXPECT_EQ(putTo(url, "shard", "application/gzip").status, 200);
  const HttpResult committed = compact(commit);
  ASSERT_EQ(committed.status, 200) << committed.body.toStdString();
  EXPECT_TRUE(committed.json()["committed"].toBool());
  EXPECT_EQ(committed.json()["base_version"].toInteger(), 1);
  EXPECT_EQ(committed.json()["base_id"].toString(), baseId);
  EXPECT_EQ(committed.json()["base_upto_seq"].toInteger(), 1);
  const QJsonObject base = get("/head?since=1").json()["base"].toObject();
  EXPECT_EQ(base["version"].toInteger(), 1);
  EXPECT_EQ(base["id"].toString(), baseId);
  EXPECT_EQ(base["entries"].toInteger(), 7);

  // The same commit again comes too late; an unknown base is missing.
  EXPECT_EQ(compact(commit).json()["message"].toString(), "base_changed");
  // Expecting version 1 is right by now, so the request gets past the version check and fails on
  // the id.
  EXPECT_EQ(compact({{"expect_base_version", 1},
                     {"commit", true},
                     {"base_id", "0123456789abcdef0123456789abcdef"}})
                .json()["message"]
                .toString(),
            "base_missing");
}

// Compares 403 with 404: outside the granted prefix access is denied, whereas inside it a missing
// object is simply not found.
TEST_F(MediaRoutesTest, ReadCredentialReadsItsOwnPrefixOnly) {
  const QString id = storeContent("readable");
  const HttpResult issued = post("/read-credential", {});
  ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
  const QJsonObject credential = issued.json();
  const QString prefix = credential["prefix"].toString();
  // The slash after the account id keeps a longer id with the same beginning from matching. The
  // final slash lets keys be appended directly.
  EXPECT_TRUE(prefix.startsWith(session.accountId + "/") && prefix.endsWith("/"));
  for (const char* member :
       {"access_key_id", "secret_access_key", "session_token", "bucket", "region"}) {
    EXPECT_FALSE(credential[member].toString().isEmpty()) << member;
  }
  EXPECT_TRUE(credential["expires_at"].isDouble());
  EXPECT_TRUE(isAbsoluteUrl(credential["endpoint"]));

  const HttpResult read = readWith(credential, prefix + "o/" + id);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, "readable");
  // The content was stored without this object, and the key lies within the prefix, hence 404.
  EXPECT_EQ(readWith(credential, prefix + "t/" + id).status, 404);

  // A second account with its own session, passed to the helpers so that content and prefix belong
  // to it.
  const SignedIn other = signIn(control->createAccount());
  const QString theirs = storeContent("theirs", other);
  const QString theirKey =
      post("/read-credential", {}, other).json()["prefix"].toString() + "o/" + theirs;
  EXPECT_EQ(readWith(credential, theirKey).status, 403);
  // This key begins with the granted prefix as text but steps out of it, so comparing the
  // beginning is not enough.
  EXPECT_EQ(readWith(credential, prefix + "../../" + theirKey).status, 403);

  // Read only: a PUT signed with it is refused.
  fakecloud::StorageConfig config;
  config.endpoint = QUrl(credential["endpoint"].toString());
  config.bucket = credential["bucket"].toString();
  config.accessKey = credential["access_key_id"].toString();
  config.secretKey = credential["secret_access_key"].toString();
  QUrl url = config.endpoint;
  // The object that the same credential has just read with status 200.
  url.setPath("/" + config.bucket + "/" + prefix + "o/" + id);
  // The method is part of what is signed, so the request needs a signature made for PUT.
  const HttpResult write =
      http->send("PUT", url, "x",
                 fakecloud::signedHeaders(
                     config, "PUT", url,
                     {{"x-amz-security-token", credential["session_token"].toString().toLatin1()}},
                     {}, QDateTime::currentMSecsSinceEpoch()));
  EXPECT_EQ(write.status, 403);
}

TEST_F(MediaRoutesTest, AnExpiredReadCredentialIsRefused) {
  const QString id = storeContent("soon unreadable");
  // Sets the account's clock back by 2 * 3600 * 1000 = 7200000 ms, so the credential is issued as
  // if two hours ago. This works while its lifetime is shorter than that; a longer one needs a
  // larger offset.
  control->post(session.accountId, "clock", {{"offset_ms", -2 * 3600 * 1000}});
  const QJsonObject credential = post("/read-credential", {}).json();
  // Must come before the read, so that expiry is judged by the present time. The request is signed
  // with the real time and is itself fresh.
  control->post(session.accountId, "clock", {{"offset_ms", 0}});
  const HttpResult read = readWith(credential, credential["prefix"].toString() + "o/" + id);
  EXPECT_EQ(read.status, 403);
  EXPECT_TRUE(read.body.contains("<Code>ExpiredToken</Code>"));
}

TEST_F(MediaRoutesTest, DeletingTheBackupNeedsTheEmailAndStartsANewGeneration) {
  storeContent("gone soon");
  const QUrl all = mediaUrl(peers.api, "");
  // A valid token is not enough: the body must repeat the account's email. This wrong try must
  // also delete nothing, as the generation below rises by just one.
  const HttpResult wrong =
      http->json("DELETE", all, {{"confirm", "someone@else"}}, session.accessToken);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json()["message"].toString(), "confirmation_mismatch");
  const QString email = control->account(session.accountId)["email"].toString();
  const HttpResult deleted = http->json("DELETE", all, {{"confirm", email}}, session.accessToken);
  // 202 announces a job, yet the next /head already shows the emptied state, so the test needs no
  // waiting.
  EXPECT_EQ(deleted.status, 202);
  EXPECT_TRUE(deleted.json()["job_id"].isString());
  const QJsonObject head = get("/head?since=0").json();
  // An account starts at generation 1, so one deletion gives 2, and its log counts from 0 again.
  EXPECT_EQ(head["generation"].toInteger(), 2);
  EXPECT_EQ(head["last_seq"].toInteger(-1), 0);
  EXPECT_EQ(head["usage"]["used_bytes"].toInteger(-1), 0);

  // The control call raises the generation by itself, without a deletion: from 2 to 3.
  control->post(session.accountId, "generation");
  EXPECT_EQ(get("/head?since=0").json()["generation"].toInteger(), 3);
}

TEST_F(MediaRoutesTest, TheRequestLogKeepsHeadersWithoutCredentials) {
  const QString id = storeContent("logged");
  const QJsonObject credential = post("/read-credential", {}).json();
  readWith(credential, credential["prefix"].toString() + "o/" + id);
  // Entries are in order of arrival, so the storage read is the last and the credential request
  // the one before. A further request for this account ahead of this line would shift both.
  const QList<QJsonObject> log = control->log(session.accountId);
  // Guards the access at size - 2, which would be out of range on a shorter log.
  ASSERT_GE(log.size(), 2);
  const QJsonObject api = log[log.size() - 2]["headers"].toObject();
  // The scheme stays readable and just the secret part is masked, so a test can still tell how a
  // request was authorized.
  EXPECT_EQ(api["authorization"].toString(), "Bearer ***");
  EXPECT_EQ(api["content-type"].toString(), "application/json");
  const QJsonObject storage = log.last()["headers"].toObject();
  EXPECT_EQ(storage["authorization"].toString(), "AWS4-HMAC-SHA256 ***");
  EXPECT_EQ(storage["x-amz-security-token"].toString(), "***");
  // The signing date is no secret and stays in the log.
  EXPECT_FALSE(storage["x-amz-date"].toString().isEmpty());
}

}  // namespace
}  // namespace vellora::testing
