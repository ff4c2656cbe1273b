/*
 * Checks the life of a media upload batch in the fake cloud. A test opens a batch with the items
 * it declares, puts the bytes to the URLs it gets back, uploads a delta file, and then asks for
 * completion, where the server compares the declarations with what storage holds. An accepted
 * completion closes the batch and gives it a sequence number that the head route reports; a
 * refused one leaves it open. Uploads and completion must therefore come in that order.
 */
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include "tests/tools/fakecloud/media_fixture.h"

namespace vellora::testing {
namespace {

using MediaBatchTest = MediaRoutesFixture;

// The size comes from the given bytes, so passing altered bytes declares a wrong size. The entry
// count is simply what the test claims; the deltas here are plain text and hold no entries.
QJsonObject deltaStats(const QByteArray& delta, int entries = 2) {
  return {{"entries", entries}, {"bytes", delta.size()}};
}

TEST_F(MediaBatchTest, ABatchThroughTheObjectStoreIsStoredWithASequenceNumber) {
  const QByteArray photo = "a photo's bytes";
  const QByteArray thumb = "its thumbnail";
  const QByteArray other = "another photo";
  const QJsonObject opened =
      post("/batches", {{"items", QJsonArray{item(photo, thumb), item(other)}}}).json();
  const QString batch = opened["batch_id"].toString();
  const QJsonObject urls = opened["urls"].toObject();
  // URLs are grouped by content id, with "o" for the original and "t" for the thumbnail.
  EXPECT_EQ(putTo(urls[contentIdOf(photo)]["o"], photo).status, 200);
  EXPECT_EQ(putTo(urls[contentIdOf(photo)]["t"], thumb).status, 200);
  EXPECT_EQ(putTo(urls[contentIdOf(other)]["o"], other).status, 200);
  const QByteArray delta = "gzip of four entries";
  EXPECT_EQ(putTo(opened["delta_url"], delta, "application/gzip").status, 200);

  const HttpResult done =
      post("/batches/" + batch + "/complete", {{"delta", deltaStats(delta, 4)}});
  ASSERT_EQ(done.status, 200) << done.body.toStdString();
  const QJsonObject answer = done.json();
  EXPECT_EQ(answer["stored"].toArray(), (QJsonArray{contentIdOf(photo), contentIdOf(other)}));
  EXPECT_EQ(answer["failed"].toArray(), QJsonArray{});
  EXPECT_EQ(answer["seq"].toInteger(), 1);
  // Originals and thumbnails count towards usage, the delta does not: 15 + 13 + 13 = 41 bytes.
  EXPECT_EQ(answer["used_bytes"].toInteger(), photo.size() + thumb.size() + other.size());
  EXPECT_TRUE(answer["quota_bytes"].isDouble());
  // The default of true makes a missing member fail the check; a plain toBool() would pass it as
  // false.
  EXPECT_FALSE(answer["replayed"].toBool(true));

  // Repeating the very same completion is refused, and the head below still shows sequence number
  // 1, so the repeat added nothing.
  const HttpResult again =
      post("/batches/" + batch + "/complete", {{"delta", deltaStats(delta, 4)}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json()["message"].toString(), "batch_closed");
  const QJsonObject head = get("/head?since=0").json();
  EXPECT_EQ(head["last_seq"].toInteger(), 1);
  EXPECT_EQ(head["deltas"][0]["entries"].toInteger(), 4);
  // Completion must release the space reserved for the batch. The default of -1 keeps a missing
  // member from passing as 0.
  EXPECT_EQ(head["usage"]["reserved_bytes"].toInteger(-1), 0);
}

TEST_F(MediaBatchTest, CompletionJudgesEveryItemByWhatStorageHolds) {
  struct Case {
    const char* name;
    QByteArray original;
    QByteArray uploaded;   // what goes to the original's URL; empty: nothing
    QByteArray thumbnail;  // declared thumbnail, uploaded as declared unless short
    bool shortThumbnail;   // upload a thumbnail shorter than declared
    bool reported;         // the client reports it failed
    QString reason;        // empty: stored
  };
  // The tampered original has the same 14 bytes in length as the declared one, so only the digest
  // can tell them apart. The short original sends 8 of 17 bytes and is caught by size.
  const Case cases[] = {
      {"stored", "good original", "good original", "thumb", false, false, ""},
      {"tampered original",
       "the real bytes",
       "the fake bytes",
       {},
       false,
       false,
       "digest_mismatch"},
      {"original never sent", "not sent", {}, {}, false, false, "missing"},
      {"short original", "a longer original", "a longer", {}, false, false, "size_mismatch"},
      {"short thumbnail", "with a short thumb", "with a short thumb", "thumbnail", true, false,
       "size_mismatch"},
      {"reported by the client", "reported", "reported", {}, false, true, "reported"},
  };
  // All cases share one batch, so a bad item must not drag the good one down. Their originals have
  // to differ, because results are matched by content id.
  QJsonArray items;
  for (const Case& c : cases) items.append(item(c.original, c.thumbnail));
  const QJsonObject opened = post("/batches", {{"items", items}}).json();
  QJsonArray reported;
  for (const Case& c : cases) {
    const QJsonValue targets = opened["urls"][contentIdOf(c.original)];
    if (!c.uploaded.isEmpty()) {
      EXPECT_EQ(putTo(targets["o"], c.uploaded).status, 200) << c.name;
    }
    if (!c.thumbnail.isEmpty()) {
      // Sends "thu", 3 of the 9 declared bytes, while the original is complete: a bad thumbnail
      // alone fails the whole item.
      putTo(targets["t"], c.shortThumbnail ? c.thumbnail.left(3) : c.thumbnail);
    }
    // These bytes were uploaded in full, so the client's report must outweigh what storage holds.
    if (c.reported) reported.append(contentIdOf(c.original));
  }
  const QByteArray delta = "delta";
  putTo(opened["delta_url"], delta, "application/gzip");
  const QJsonObject answer = post("/batches/" + opened["batch_id"].toString() + "/complete",
                                  {{"delta", deltaStats(delta)}, {"failed", reported}})
                                 .json();
  QHash<QString, QString> reasons;
  for (const QJsonValue& failed : answer["failed"].toArray()) {
    reasons.insert(failed["content_id"].toString(), failed["reason"].toString());
  }
  const QJsonArray stored = answer["stored"].toArray();
  for (const Case& c : cases) {
    const QString id = contentIdOf(c.original);
    // An item absent from the failed list yields an empty string, which equals the empty reason of
    // a stored case. The next check makes sure each item is in exactly one of the two lists.
    EXPECT_EQ(reasons.value(id), c.reason) << c.name;
    EXPECT_EQ(stored.contains(id), c.reason.isEmpty()) << c.name;
  }
}

TEST_F(MediaBatchTest, TheDeltaIsCheckedBeforeTheBatchCloses) {
  const QByteArray photo = "photo";
  const QJsonObject opened = post("/batches", {{"items", QJsonArray{item(photo)}}}).json();
  const QString complete = "/batches/" + opened["batch_id"].toString() + "/complete";
  putTo(opened["urls"][contentIdOf(photo)]["o"], photo);
  const QByteArray delta = "the delta file";
  struct Case {
    const char* name;
    QJsonObject body;
    bool deltaUploaded;
    int status;
    QString message;
  };
  // The first case must stay first, since it needs the delta not to be uploaded yet. "other size"
  // declares 15 bytes for the 14 uploaded, and "fraction" has the right size but 1.5 entries.
  const Case cases[] = {
      {"not uploaded", {{"delta", deltaStats(delta)}}, false, 400, "delta_missing"},
      {"no delta member", {}, true, 409, "delta_required"},
      {"other size", {{"delta", deltaStats(delta + "!")}}, true, 400, "delta_size_mismatch"},
      {"fraction",
       {{"delta", QJsonObject{{"entries", 1.5}, {"bytes", delta.size()}}}},
       true,
       400,
       "invalid_request"},
  };
  for (const Case& c : cases) {
    if (c.deltaUploaded) putTo(opened["delta_url"], delta, "application/gzip");
    const HttpResult result = post(complete, c.body);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.json()["message"].toString(), c.message) << c.name;
  }
  // Refusals leave the batch open.
  const HttpResult done = post(complete, {{"delta", deltaStats(delta)}});
  EXPECT_EQ(done.status, 200) << done.body.toStdString();
  EXPECT_EQ(done.json()["stored"].toArray(), QJsonArray{contentIdOf(photo)});
}

TEST_F(MediaBatchTest, ALargeOriginalIsAssembledFromItsParts) {
  // One full part of 33,554,432 bytes plus 1000 more, so the plan must have two parts, the second
  // only 1000 bytes long.
  QByteArray large(33'554'432 + 1000, '\0');
  // Marks every 4096th byte with a running number that wraps after 256 steps, so the content is
  // not uniform and a lost or swapped part would change the digest.
  for (qsizetype i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>(i / 4096);
  QByteArray unfinished = large;
  // One changed byte gives the second original another content id at the same size.
  unfinished[1] = 'x';
  const QString id = contentIdOf(large);
  const QJsonObject opened =
      post("/batches", {{"items", QJsonArray{item(large), item(unfinished)}}}).json();
  const QJsonObject plan = opened["urls"][id]["o"].toObject();
  EXPECT_FALSE(plan["upload_id"].toString().isEmpty());
  EXPECT_EQ(plan["part_size"].toInteger(), 33'554'432);
  EXPECT_EQ(plan["parts"].toInteger(), 2);

  const QByteArray parts[] = {large.left(33'554'432), large.mid(33'554'432)};
  QJsonArray requests;
  for (int n = 1; n <= 2; ++n) {
    // Part URLs are requested with the MD5 of each part, encoded as Base64 of the raw digest and
    // not as hex.
    const QByteArray md5 = QCryptographicHash::hash(parts[n - 1], QCryptographicHash::Md5);
    requests.append(QJsonObject{{"n", n}, {"md5", QString::fromLatin1(md5.toBase64())}});
  }
  const QString batch = opened["batch_id"].toString();
  const HttpResult urls =
      post("/batches/" + batch + "/urls",
           {{"requests",
             QJsonArray{QJsonObject{{"content_id", id}, {"kind", "o"}, {"parts", requests}}}}});
  ASSERT_EQ(urls.status, 200) << urls.body.toStdString();
  QJsonArray uploaded;
  for (int n = 1; n <= 2; ++n) {
    const HttpResult put =
        putTo(urls.json()["urls"][id]["o"]["parts"][QString::number(n)], parts[n - 1]);
    ASSERT_EQ(put.status, 200) << put.body.toStdString();
    // The etag that storage returned for each part is handed back at completion to identify what
    // was uploaded.
    uploaded.append(QJsonObject{{"n", n}, {"etag", QString::fromLatin1(put.header("etag"))}});
  }
  const QByteArray delta = "delta";
  putTo(opened["delta_url"], delta, "application/gzip");
  // The second original lists a part it never sent and not its first.
  const QJsonObject partial{{"o", QJsonArray{QJsonObject{{"n", 2}, {"etag", "\"x\""}}}}};
  const HttpResult done = post("/batches/" + batch + "/complete",
                               {{"delta", deltaStats(delta)},
                                {"parts", QJsonObject{{id, QJsonObject{{"o", uploaded}}},
                                                      {contentIdOf(unfinished), partial}}}});
  ASSERT_EQ(done.status, 200) << done.body.toStdString();
  EXPECT_EQ(done.json()["stored"].toArray(), QJsonArray{id});
  EXPECT_EQ(done.json()["failed"][0]["reason"].toString(), "parts_missing");
  // Only the assembled original counts, 33,555,432 bytes; the failed one uses no space.
  EXPECT_EQ(done.json()["used_bytes"].toInteger(), large.size());
}

TEST_F(MediaBatchTest, FaultsOfOneAccountAreUnseenByAnother) {
  const SignedIn other = signIn(control->createAccount());
  // The route is given as a pattern with {app} and {id}, so it matches whatever batch id the
  // account gets. With a count of -1 it keeps applying.
  control->addFault(session.accountId, {{"route", "POST /v1/media/{app}/batches/{id}/complete"},
                                        {"status", 503},
                                        {"message", "media_unavailable"},
                                        {"count", -1}});
  // This fault covers a single storage upload, so the photo has to be the first thing this account
  // sends; the delta that follows is not affected.
  control->addFault(
      session.accountId,
      {{"route", "STORAGE PUT"}, {"status", 503}, {"s3_code", "SlowDown"}, {"count", 1}});
  // Identical bytes give both accounts the same content id, so the storage fault can only be told
  // apart by account.
  const QByteArray photo = "same photo on both accounts";
  const QJsonObject mine = post("/batches", {{"items", QJsonArray{item(photo)}}}).json();
  const QJsonObject theirs = post("/batches", {{"items", QJsonArray{item(photo)}}}, other).json();
  EXPECT_EQ(putTo(mine["urls"][contentIdOf(photo)]["o"], photo).status, 503);
  EXPECT_EQ(putTo(theirs["urls"][contentIdOf(photo)]["o"], photo).status, 200);
  const QByteArray delta = "delta";
  putTo(mine["delta_url"], delta, "application/gzip");
  putTo(theirs["delta_url"], delta, "application/gzip");
  const QJsonObject stats{{"delta", deltaStats(delta)}};
  const HttpResult faulted = post("/batches/" + mine["batch_id"].toString() + "/complete", stats);
  const HttpResult clean =
      post("/batches/" + theirs["batch_id"].toString() + "/complete", stats, other);
  EXPECT_EQ(faulted.status, 503);
  EXPECT_EQ(faulted.json()["message"].toString(), "media_unavailable");
  EXPECT_EQ(clean.status, 200);
  EXPECT_EQ(clean.json()["seq"].toInteger(), 1);
  // The faulted completion must leave no sequence number behind, and the -1 default tells a real 0
  // from a missing member. The other account's numbering starts at 1 on its own.
  EXPECT_EQ(get("/head?since=0").json()["last_seq"].toInteger(-1), 0);
  EXPECT_EQ(get("/head?since=0", other).json()["last_seq"].toInteger(), 1);
}

}  // namespace
}  // namespace vellora::testing
