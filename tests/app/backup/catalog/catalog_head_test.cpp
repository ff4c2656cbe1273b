// The catalog head's tests and the answers of compaction, read member by member.

#include "app/backup/catalog/catalog_head.h"
#include "app/database/json_reader.h"
#include "app/sync/cloud_exceptions.h"

#include <gtest/gtest.h>

namespace vellora::backup {
namespace {

// Needs an object at the top level; std::get throws for a list or a bare value.
kit::JsonObject jsonObjectOf(const char* text) {
  return std::get<kit::JsonObject>(database::parseJson(QString::fromUtf8(text)).data());
}

// Fills just the members the tests below depend on and leaves the others at their defaults.
CatalogHead headWith(qint64 generation, qint64 baseVersion, QString baseId, qint64 lastSeq) {
  CatalogHead head;
  head.generation = generation;
  head.base = {baseVersion, std::move(baseId), 0};
  head.lastSeq = lastSeq;
  return head;
}

TEST(CatalogHeadTest, BaseAndResetTests) {
  // A base needs both a version above 0 and an id; either one alone does not count.
  EXPECT_FALSE(headWith(1, 0, "", 5).hasBase());
  EXPECT_FALSE(headWith(1, 2, "", 5).hasBase());
  EXPECT_FALSE(headWith(1, 0, "b1", 5).hasBase());
  EXPECT_TRUE(headWith(1, 2, "b1", 5).hasBase());

  EXPECT_TRUE(headWith(1, 2, "b1", 5).baseDiffersFrom("b0"));
  EXPECT_FALSE(headWith(1, 2, "b1", 5).baseDiffersFrom("b1"));
  // A head without a base never differs from a known one: there is nothing to load in its place.
  EXPECT_FALSE(headWith(1, 0, "", 5).baseDiffersFrom("b0"));

  struct Case {
    qint64 knownGeneration;
    qint64 applied;
    qint64 headGeneration;
    qint64 lastSeq;
    bool reset;
  };
  // Two things call for a reset: a known generation other than the head's, or more applied than
  // the head's lastSeq. Generation 0 means none is known and does not count as a change, yet the
  // last row still resets because 120 is beyond 100. Equal numbers, 100 and 100, do not.
  const Case cases[] = {
      {0, 0, 4, 100, false},                            // nothing known yet
      {3, 100, 4, 100, true},                           // started anew
      {4, 100, 4, 100, false}, {4, 120, 4, 100, true},  // the server lost applied entries
      {0, 120, 4, 100, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headWith(c.headGeneration, 0, "", c.lastSeq).needsReset(c.knownGeneration, c.applied),
              c.reset)
        << c.knownGeneration << " " << c.applied;
  }
}

TEST(CatalogHeadTest, CompactionAnswers) {
  QByteArray urls;
  for (int i = 0; i < 16; ++i)
    urls += (i ? "," : "") + QByteArray("\"https://s.test/") + QByteArray::number(i) + '"';
  // The joined text is a temporary that lives to the end of this full expression, so the pointer
  // from constData stays valid while it is parsed.
  const CompactionTarget target = readCompactionTarget(jsonObjectOf(
      ("{\"urls\":[" + urls + "],\"base_version\":2,\"base_id\":\"b2\",\"expires_at\":1}")
          .constData()));
  EXPECT_EQ(target.baseId, "b2");
  ASSERT_EQ(target.urls.size(), 16u);
  EXPECT_EQ(target.urls[15], QUrl("https://s.test/15"));
  // The text form gives the number of addresses and not the addresses themselves.
  EXPECT_EQ(target.toString(), "CompactionTarget(16 URLs)");

  // Cutting at the last comma drops exactly the sixteenth address, since no address contains a
  // comma itself.
  const QByteArray fifteen = urls.left(urls.lastIndexOf(','));
  // One fault per answer: too few addresses, no expires_at, and the full sixteen with a relative
  // one at the end.
  const QByteArray badTargets[] = {
      "{\"urls\":[" + fifteen + "],\"base_version\":2,\"base_id\":\"b2\",\"expires_at\":1}",
      "{\"urls\":[" + urls + "],\"base_version\":2,\"base_id\":\"b2\"}",
      "{\"urls\":[" + fifteen +
          ",\"/relative\"],\"base_version\":2,\"base_id\":\"b2\",\"expires_at\":1}",
  };
  for (const QByteArray& answer : badTargets) {
    EXPECT_THROW(readCompactionTarget(jsonObjectOf(answer.constData())), sync::SyncNetworkException)
        << answer.constData();
  }

  // base_upto_seq has to be present although the result does not carry it; the last refused answer
  // below lacks just that member.
  EXPECT_EQ(readCompactionResult(jsonObjectOf(
                R"({"committed":true,"base_version":3,"base_id":"b3","base_upto_seq":9})")),
            (CompactionResult{3, "b3"}));
  // A missing "committed" is treated like false, so success is never assumed.
  for (const char* answer :
       {R"({"committed":false,"base_version":3,"base_id":"b3","base_upto_seq":9})",
        R"({"base_version":3,"base_id":"b3","base_upto_seq":9})",
        R"({"committed":true,"base_version":3,"base_id":"b3"})"}) {
    EXPECT_THROW(readCompactionResult(jsonObjectOf(answer)), sync::SyncNetworkException) << answer;
  }
}

TEST(CatalogHeadTest, ObjectIdsStayInsideTheirFolder) {
  for (const char* id : {"d1", "A-b_9", "x"})
    EXPECT_TRUE(isCatalogObjectId(QString::fromLatin1(id))) << id;
  // The dot is refused even without a slash, and "é" shows that letters outside ASCII do not count
  // as letters here.
  for (const char* id : {"", "../b", "a/b", "a.b", "a b", "é"}) {
    EXPECT_FALSE(isCatalogObjectId(QString::fromUtf8(id))) << id;
  }
  // 128 characters is the longest id accepted; 129 is one too many.
  EXPECT_TRUE(isCatalogObjectId(QString(128, u'a')));
  EXPECT_FALSE(isCatalogObjectId(QString(129, u'a')));
}

}  // namespace
}  // namespace vellora::backup
