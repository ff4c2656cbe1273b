/*
 * Checks a hybrid logical clock and the text form of its stamps: 13 decimal digits of
 * milliseconds, 4 hex digits of counter and a 32-character node id. The fixed widths make the
 * order of the texts equal to the order of the stamps, so the tests can compare texts directly.
 * Scenarios are tables of steps run against a wall clock moved by hand, while a callback counts
 * how often the clock advances. The last test plays two devices whose walls are ten minutes off in
 * opposite directions and feeds a stamp of the first into the second.
 */
#include "app/sync/hybrid_logical_clock.h"
#include "app/sync/clock_persistence.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vellora;
using namespace vellora::sync;

namespace {

// Begins with a letter and so sorts above kOtherNode, which begins with 0. The node comparison in
// the order test needs this.
const QString kNode = QString(32, u'a');
const QString kOtherNode = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kStartMs = 1'700'000'000'000;  // ManualClock's default start

// Builds the text without HlcTimestamp, so the expected value does not come from the code under
// test. The counter is taken as raw text, which lets a test pass a malformed one such as "00FF".
QString stamp(qint64 ms, const char* counterHex, const QString& node = kNode) {
  return QStringLiteral("%1-%2-%3").arg(ms, 13, 10, QLatin1Char('0')).arg(counterHex, node);
}

TEST(HlcTimestampTest, TextFormPatternOrderAndZero) {
  const HlcTimestamp five{5, 255, kOtherNode};
  EXPECT_EQ(five.toText(), "0000000000005-00ff-" + kOtherNode);
  // The stored form of the clock's state has neither padding nor node, so 255 is "ff" here and
  // "00ff" in a stamp.
  EXPECT_EQ(ClockPersistence::hlcLastText(5, 255), "5-ff");
  EXPECT_EQ(HlcTimestamp::parse(five.toText()), five);
  EXPECT_EQ(kHlcPatternText, u"^\\d{13}-[0-9a-f]{4}-[0-9a-f]{32}$");
  EXPECT_EQ(HlcTimestamp::zero().toText(), "0000000000000-0000-00000000000000000000000000000000");
  EXPECT_LT(HlcTimestamp::zero(), (HlcTimestamp{0, 1, kNode}));
  // Milliseconds outrank the counter: even the full counter ffff at 5 sorts below counter 0 at 6.
  // With both equal, the node decides.
  EXPECT_LT((HlcTimestamp{5, 0xffff, kNode}), (HlcTimestamp{6, 0, kNode}));
  EXPECT_LT((HlcTimestamp{5, 1, kOtherNode}), (HlcTimestamp{5, 1, kNode}));
  EXPECT_NE((HlcTimestamp{5, 1, kOtherNode}), (HlcTimestamp{5, 1, kNode}));

  // Each text breaks one part of the pattern. The trailing line break is worth its own case
  // because $ in a regular expression can also match just before a final newline, so an anchored
  // pattern alone may let it through.
  for (const QString& text : {
           stamp(5, "00FF"),                                         // upper-case hex
           stamp(5, "00ff").mid(1),                                  // 12 digits
           stamp(5, "00ff").chopped(1),                              // 31-character node
           stamp(5, "00ff", kNode.toUpper()),                        // upper-case node
           stamp(5, "00ff") + u'\n',                                 // a line break after it
           u' ' + stamp(5, "00ff"),                                  // a blank before it
           QStringLiteral("-000000000005-00ff-") + kNode,            // a sign
           QString::fromUtf16(u"\u0661") + stamp(5, "00ff").mid(1),  // a non-ASCII digit
       }) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(isHlcText(text));
    EXPECT_EQ(HlcTimestamp::parse(text), std::nullopt);
  }
}

enum class Op { now, nowMany, receive, moveWallMs };

// One step of a scenario. `expected`: for a stamp its text; for a receive the clock's
// "hlc_last" form afterwards, or empty when the receive must change nothing and announce nothing.
struct Step {
  Op op;
  // The number of stamps for nowMany and the distance for moveWallMs, where a negative value sets
  // the wall back. The other steps ignore it.
  qint64 arg = 0;
  QString text;
  QString expected;
};

struct ClockCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(HybridLogicalClockTest, IssuesMergesAndOrdersStamps) {
  const qint64 m = kStartMs;
  const QString mLast = QString::number(m);
  // With a frozen wall, 65'536 stamps use up the counters 0000 to ffff, so the next one moves to m
  // + 1 although the wall still says m. Once the wall reaches m + 2 it leads again and the counter
  // restarts. In the third case the wall ends at m - 60'000 + 60'001 = m + 1, the first
  // millisecond above the last stamp. A received counter ff is stored as it stands, so the next
  // stamp has 0100.
  const std::vector<ClockCase> cases = {
      {"two stamps in one millisecond",
       {{Op::now, 0, {}, stamp(m, "0000")}, {Op::now, 0, {}, stamp(m, "0001")}}},
      {"frozen wall runs the counter out, then one millisecond ahead",
       {{Op::nowMany, 65'536, {}, stamp(m, "ffff")},
        {Op::now, 0, {}, stamp(m + 1, "0000")},
        {Op::moveWallMs, 2, {}, {}},
        {Op::now, 0, {}, stamp(m + 2, "0000")}}},
      {"wall back a minute keeps increasing",
       {{Op::now, 0, {}, stamp(m, "0000")},
        {Op::moveWallMs, -60'000, {}, {}},
        {Op::now, 0, {}, stamp(m, "0001")},
        {Op::now, 0, {}, stamp(m, "0002")},
        {Op::moveWallMs, 60'001, {}, {}},
        {Op::now, 0, {}, stamp(m + 1, "0000")}}},
      {"received counter in the same millisecond, no plus one",
       {{Op::nowMany, 4, {}, stamp(m, "0003")},
        {Op::receive, 0, stamp(m, "00ff", kOtherNode), mLast + "-ff"},
        {Op::receive, 0, stamp(m, "0010", kOtherNode), {}},
        {Op::receive, 0, stamp(m - 1, "ffff", kOtherNode), {}},
        {Op::now, 0, {}, stamp(m, "0100")}}},
      {"received later millisecond without reading the wall",
       {{Op::receive, 0, stamp(m + 60'000, "0005", kOtherNode), QString::number(m + 60'000) + "-5"},
        {Op::now, 0, {}, stamp(m + 60'000, "0006")}}},
      {"texts that are no stamps change nothing",
       {{Op::now, 0, {}, stamp(m, "0000")},
        {Op::receive, 0, stamp(m + 9, "00FF", kOtherNode), {}},
        {Op::receive, 0, stamp(m + 9, "00ff", kOtherNode).mid(1), {}},
        {Op::receive, 0, stamp(m + 9, "00ff", kOtherNode).chopped(1), {}},
        {Op::receive, 0, QString(), {}},
        {Op::now, 0, {}, stamp(m, "0001")}}},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    core::ManualClock wall;
    HybridLogicalClock clock(wall);
    // A new clock has a random node id; the fixed one makes the whole stamp text predictable.
    clock.setNodeId(kNode);
    int advances = 0;
    clock.setOnAdvance([&advances] { ++advances; });
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.text.isEmpty() ? step.expected.toStdString() : step.text.toStdString());
      const int before = advances;
      switch (step.op) {
        case Op::now:
          EXPECT_EQ(clock.nowText(), step.expected);
          EXPECT_EQ(advances, before + 1);
          break;
        case Op::nowMany: {
          QString last;
          QString previous;
          for (qint64 i = 0; i < step.arg; ++i) {
            last = clock.nowText();
            // The first stamp is compared with an empty string, which sorts below it. ASSERT
            // leaves the test at the first failure, where EXPECT could report up to 65'536 of
            // them.
            ASSERT_GT(last, previous);
            previous = last;
          }
          EXPECT_EQ(last, step.expected);
          break;
        }
        case Op::receive: {
          // The state is read through lastMs and counter, since issuing a stamp to look at it
          // would itself advance the clock.
          const QString beforeState =
              ClockPersistence::hlcLastText(clock.lastMs(), clock.counter());
          clock.receive(step.text);
          const QString after = ClockPersistence::hlcLastText(clock.lastMs(), clock.counter());
          if (step.expected.isEmpty()) {
            EXPECT_EQ(after, beforeState);
            EXPECT_EQ(advances, before);
          } else {
            EXPECT_EQ(after, step.expected);
            EXPECT_EQ(advances, before + 1);
          }
          break;
        }
        case Op::moveWallMs:
          wall.advanceMs(step.arg);
          break;
      }
    }
  }
}

TEST(HybridLogicalClockTest, NodeIdIsRandomHex) {
  core::ManualClock wall;
  const HybridLogicalClock a(wall);
  const HybridLogicalClock b(wall);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(a.nodeId()).hasMatch())
      << a.nodeId().toStdString();
  EXPECT_NE(a.nodeId(), b.nodeId());
  // No node id is set on this clock, so a well-formed stamp shows that the random one is used from
  // the start.
  EXPECT_TRUE(isHlcText(HybridLogicalClock(wall).nowText()));
}

TEST(HybridLogicalClockTest, SkewedClocksStayOrderedWithTheServer) {
  constexpr qint64 kTenMinutes = 600'000;
  const qint64 serverMs = kStartMs;

  // Ten minutes ahead: its stamps run ahead until the server's time is adopted.
  core::ManualClock aheadWall(QDateTime::fromMSecsSinceEpoch(serverMs + kTenMinutes));
  HybridLogicalClock ahead(aheadWall);
  const QString early = ahead.nowText();
  int advances = 0;
  ahead.setOnAdvance([&advances] { ++advances; });
  ahead.adoptServerTime(serverMs);
  EXPECT_EQ(advances, 1);
  // The offset is the server's time minus the wall, here -600'000, and wallMillis adds it to the
  // wall. Adopting the time also counts as one advance.
  EXPECT_EQ(ahead.offsetMs(), -kTenMinutes);
  EXPECT_EQ(ahead.wallMillis(), serverMs);
  aheadWall.advanceMs(3);
  const HlcTimestamp next = ahead.now();
  // The early stamp stood at serverMs + 600'000, yet this one is at serverMs + 3. Adopting the
  // server's time lets stamps go back, unlike a wall that is merely set back, where the counter
  // goes on from the last stamp.
  EXPECT_EQ(next.millis, serverMs + 3);
  EXPECT_LT(next.toText(), early);

  // Ten minutes behind: a stamp it receives still orders below its next one.
  core::ManualClock behindWall(QDateTime::fromMSecsSinceEpoch(serverMs - kTenMinutes));
  HybridLogicalClock behind(behindWall);
  const QString received = next.toText();
  behind.receive(received);
  const HlcTimestamp after = behind.now();
  EXPECT_GT(after.toText(), received);
  // This wall is ten minutes behind, so the received millisecond stays ahead of it. The next stamp
  // keeps that millisecond and only raises the counter by one.
  EXPECT_EQ(after.millis, next.millis);
  EXPECT_EQ(after.counter, next.counter + 1);
}

}  // namespace
