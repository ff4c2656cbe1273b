/*
 * Checks how MediaChannel checks arguments, spreads work over threads, lines replies up with
 * requests and limits concurrent decodes. The services are lambdas that echo their arguments, note
 * their thread or block on a semaphore, so no media is decoded and the timing is in the test's
 * hands. A call goes through the channel to the handler, and its reply comes back either through
 * await or through a coroutine that the test watches with spinUntil. Jobs held on a semaphore have
 * to be released before the fixture is destroyed, and the last test proves this by running a
 * failing wait in a child process.
 */
#include "engine/method_channel.h"
#include "host/media_channel.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <stdexcept>

using namespace vellora::engine;
using vellora::host::MediaChannel;
using vellora::host::media::MediaServices;
using vellora::testing::await;
using vellora::testing::spinUntil;

namespace {

// A repeated key keeps its last value. The order of entries is irrelevant to comparisons, because
// QVariantMap sorts by key.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
  QVariantMap m;
  for (const auto& [key, value] : entries) m.insert(key, value);
  return m;
}

// Lets one literal mix types, as in list({"/a.jpg", 2}), which the rows with malformed arguments
// rely on.
QVariantList list(std::initializer_list<QVariant> entries) {
  return QVariantList(entries);
}

// Built inside each test, because the services differ from test to test. Those services capture
// test locals by reference, so the locals must be declared before the Fixture in order to outlive
// it. The handler captures `this`, so a Fixture must stay where it was built.
struct Fixture {
  explicit Fixture(MediaServices services = {}) : media(std::move(services)) {
    channel.setMethodCallHandler(
        [this](const MethodCall& call, MethodResult result) { media.handle(call, result); });
  }
  MethodReply call(const QString& method, const QVariant& args) {
    return await(channel.invokeMethod(method, args));
  }
  // `media` is declared last and so destroyed first, while the channel and the registry it was
  // attached to still exist.
  ChannelRegistry registry;
  MethodChannel channel{QStringLiteral("vellora/media"), &registry};
  MediaChannel media;
};

// Lets every job held on `gate` go when the test leaves, declared after the fixture so it
// runs first: a test whose wait fails must not leave the fixture's pool waiting forever.
struct ReleaseOnExit {
  // A reference, so the semaphore has to be declared before this object.
  QSemaphore& gate;
  // Far more permits than the 64 jobs of the largest test, so jobs that are still queued get
  // through as well as those already blocked.
  ~ReleaseOnExit() { gate.release(1000); }
};

// The reply to malformed arguments, kept apart from kNotImplemented so that a row shows whether a
// call was refused or merely found no service.
const MethodReply kArgs = MethodReply::error(QStringLiteral("args"));
const MethodReply kNotImplemented = MethodReply::notImplemented();

struct Case {
  const char* name;
  QString method;
  QVariant args;
  MethodReply expected;
};

// Without probe, thumbnail and pixel services, well-formed calls of those methods are not
// implemented; malformed ones are refused first.
TEST(MediaDispatchTest, ArgumentTable) {
  Fixture f;
  // A valid value of the wrong type; the restore row with a plain QVariant() covers the null case.
  const QVariant notMap = QStringLiteral("paths");
  // Strictness differs by method. Malformed reveal calls answer false and malformed freeSpace
  // calls answer null, where the others answer the args error. In restore, an item that is not a
  // map refuses the whole call, but a map with a bad or absent field only gives false in its own
  // place. A `video` value that is not a bool is tolerated, and method names are case-sensitive.
  const std::vector<Case> cases{
      {"probe not a map", "probe", notMap, kArgs},
      {"probe no paths", "probe", QVariantMap(), kArgs},
      {"probe paths text", "probe", map({{"paths", "/a.jpg"}}), kArgs},
      {"probe paths with a number", "probe", map({{"paths", list({"/a.jpg", 2})}}), kArgs},
      {"probe well formed", "probe", map({{"paths", QVariantList()}}), kNotImplemented},
      {"thumbnails not a map", "thumbnails", list({1}), kArgs},
      {"thumbnails no path", "thumbnails", map({{"sizes", list({512})}}), kArgs},
      {"thumbnails path number", "thumbnails", map({{"path", 1}, {"sizes", list({512})}}), kArgs},
      {"thumbnails sizes empty", "thumbnails", map({{"path", "/a"}, {"sizes", QVariantList()}}),
       kArgs},
      {"thumbnails sizes text", "thumbnails", map({{"path", "/a"}, {"sizes", list({"512"})}}),
       kArgs},
      {"thumbnails sizes double", "thumbnails", map({{"path", "/a"}, {"sizes", list({512, 1.5})}}),
       kArgs},
      {"thumbnails sizes not a list", "thumbnails", map({{"path", "/a"}, {"sizes", 512}}), kArgs},
      {"thumbnails video text", "thumbnails",
       map({{"path", "/a"}, {"sizes", list({512})}, {"video", "yes"}}), kNotImplemented},
      {"pixels maxPixel 0", "pixels", map({{"path", "/a"}, {"maxPixel", 0}}), kArgs},
      {"pixels maxPixel negative", "pixels", map({{"path", "/a"}, {"maxPixel", -3}}), kArgs},
      {"pixels maxPixel text", "pixels", map({{"path", "/a"}, {"maxPixel", "100"}}), kArgs},
      {"pixels no path", "pixels", map({{"maxPixel", 100}}), kArgs},
      {"pixels well formed", "pixels", map({{"path", "/a"}, {"maxPixel", 100}}), kNotImplemented},
      {"trash not a map", "trash", notMap, kArgs},
      {"trash paths with a map", "trash", map({{"paths", list({QVariantMap()})}}), kArgs},
      {"trash empty list", "trash", map({{"paths", QVariantList()}}),
       MethodReply::success(QVariantList())},
      {"restore not a map", "restore", QVariant(), kArgs},
      {"restore items text", "restore", map({{"items", "x"}}), kArgs},
      {"restore items with a number", "restore", map({{"items", list({1})}}), kArgs},
      {"restore empty list", "restore", map({{"items", QVariantList()}}),
       MethodReply::success(QVariantList())},
      {"restore from empty, without to, to number", "restore",
       map({{"items", list({map({{"from", ""}, {"to", "/tmp/vellora-none"}}),
                            map({{"from", "/tmp/vellora-none"}}),
                            map({{"from", "/tmp/vellora-none"}, {"to", 3}})})}}),
       MethodReply::success(list({false, false, false}))},
      {"reveal not a map", "reveal", notMap, MethodReply::success(false)},
      {"reveal empty list", "reveal", map({{"paths", QVariantList()}}),
       MethodReply::success(false)},
      {"reveal paths with a number", "reveal", map({{"paths", list({1})}}),
       MethodReply::success(false)},
      {"freeSpace not a map", "freeSpace", notMap, MethodReply::success()},
      {"freeSpace path number", "freeSpace", map({{"path", 7}}), MethodReply::success()},
      {"freeSpace missing path", "freeSpace", map({{"path", "/no/such/volume/anywhere"}}),
       MethodReply::success()},
      {"other letter case", "Probe", map({{"paths", QVariantList()}}), kNotImplemented},
      {"other letter case", "freespace", map({{"path", "/"}}), kNotImplemented},
      {"unknown method", "hash", QVariantMap(), kNotImplemented},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.call(c.method, c.args), c.expected) << c.name;
  }
}

// The probe runs every path off the UI thread, in parallel, and answers in request order
// with null for what gave nothing, also when a probe throws.
TEST(MediaDispatchTest, ProbeStaysAlignedAndRunsInParallel) {
  if (QThread::idealThreadCount() < 2) GTEST_SKIP() << "needs two cores to show parallel probes";
  QMutex mutex;
  QSet<QThread*> threads;
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
  MediaServices services;
  services.probeFile = [&](const QString& path) -> QVariant {
    {
      // Probes run on several threads at once and QSet is not thread-safe.
      QMutexLocker lock(&mutex);
      threads.insert(QThread::currentThread());
    }
    // Raises the recorded peak to this probe's count. A failed exchange reloads `seen`, so the
    // loop ends once this thread has stored its value or another has stored one at least as high.
    const int now = ++inFlight;
    int seen = maxInFlight.load();
    while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
    }
    // Hold on until a second probe runs beside this one (bounded, so a serial loop fails
    // the check below rather than hanging).
    for (int i = 0; i < 2000 && maxInFlight.load() < 2; ++i) QThread::msleep(5);
    // Counted down only after the wait, so a probe that is holding on still counts when the next
    // one arrives. It also comes before the throw, which would otherwise leave the count too high.
    --inFlight;
    if (path.contains(QLatin1String("boom"))) throw std::runtime_error("unreadable");
    if (path.contains(QLatin1String("bad"))) return {};
    return map({{"path", path}});
  };
  Fixture f(services);
  // /1.jpg appears twice and must be answered in both places. /bad.jpg returns nothing and
  // /boom.heic throws, yet both come out as null.
  const QVariantList paths =
      list({"/1.jpg", "/bad.jpg", "/3.mov", "/boom.heic", "/5.jpg", "/1.jpg"});
  const MethodReply reply = f.call("probe", map({{"paths", paths}}));
  ASSERT_TRUE(reply.isSuccess());
  const QVariantList expected =
      list({map({{"path", "/1.jpg"}}), QVariant(), map({{"path", "/3.mov"}}), QVariant(),
            map({{"path", "/5.jpg"}}), map({{"path", "/1.jpg"}})});
  EXPECT_EQ(reply.value(), QVariant(expected));
  EXPECT_GE(maxInFlight.load(), 2);
  // The current thread is the one that sent the call and waits for its reply.
  EXPECT_FALSE(threads.contains(QThread::currentThread()));
}

// With a batch probe, one call's paths go out in several chunks, each path once and in
// order within its chunk, and the reply lines up with the request; a chunk that throws or
// answers the wrong number of entries gives null for its own paths only.
TEST(MediaDispatchTest, ProbeInChunksStaysAligned) {
  QMutex mutex;
  // Filled in whatever order the threads arrive, so it is sorted before the comparison.
  QList<QStringList> chunks;
  MediaServices services;
  services.probeFiles = [&](const QStringList& paths) -> QVariantList {
    {
      QMutexLocker lock(&mutex);
      // Recorded before the throw and the short answer below, so failing chunks are still part of
      // what was sent.
      chunks.append(paths);
    }
    if (paths.contains(QStringLiteral("/boom"))) throw std::runtime_error("unreadable");
    // One entry for a whole chunk is a count that can't be matched to its paths. Even for a chunk
    // of one path the expected result would be null.
    if (paths.contains(QStringLiteral("/short"))) return {QVariant()};
    QVariantList maps;
    for (const QString& path : paths) {
      // Every path ending in 7 gives an ordinary null, which must stay in its own place and not
      // spoil the rest of its chunk.
      maps.append(path.endsWith(QLatin1String("7")) ? QVariant() : QVariant(map({{"path", path}})));
    }
    return maps;
  };
  Fixture f(services);
  QVariantList paths;
  for (int i = 0; i < 1000; ++i) paths.append(QStringLiteral("/%1").arg(i));
  // Far apart in the list, and the expectation below holds whether or not the two share a chunk.
  paths[500] = QStringLiteral("/boom");
  paths[900] = QStringLiteral("/short");
  const MethodReply reply = f.call("probe", map({{"paths", paths}}));
  ASSERT_TRUE(reply.isSuccess());
  const QVariantList maps = reply.value().toList();
  ASSERT_EQ(maps.size(), paths.size());

  QStringList asked;
  for (const QVariant& path : paths) asked << path.toString();
  // Orders chunks by where their first path stands in the request. The paths are all different, so
  // indexOf finds a unique place.
  std::sort(chunks.begin(), chunks.end(), [&](const QStringList& a, const QStringList& b) {
    return asked.indexOf(a[0]) < asked.indexOf(b[0]);
  });
  // Joined end to end, the chunks must equal the request, which also shows that each one is an
  // unbroken run of it.
  QStringList sent;
  for (const QStringList& chunk : chunks) sent += chunk;
  EXPECT_EQ(sent, asked) << "each path once, chunks in order";
  EXPECT_GT(chunks.size(), 1);
  // Fewer than 200 chunks for 1000 paths means more than five paths per chunk on average.
  EXPECT_LT(chunks.size(), 200) << "chunks, not single files";

  const auto chunkOf = [&](const QString& path) {
    for (const QStringList& chunk : chunks) {
      if (chunk.contains(path)) return chunk;
    }
    return QStringList();
  };
  // All paths of the two failing chunks, not just the two that caused the failure.
  const QStringList lost = chunkOf(QStringLiteral("/boom")) + chunkOf(QStringLiteral("/short"));
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const QString path = paths[i].toString();
    const bool answered = !lost.contains(path) && !path.endsWith(QLatin1String("7"));
    EXPECT_EQ(maps[i], answered ? QVariant(map({{"path", path}})) : QVariant()) << i;
  }
}

// The services echo what they receive, so each reply shows the arguments as they arrived after
// decoding.
TEST(MediaDispatchTest, ThumbnailsGetPathSizesAndVideoFlag) {
  MediaServices services;
  services.thumbnails = [](const QString& path, const QList<qint64>& sizes, bool video) {
    QVariantList sizeList;
    for (qint64 s : sizes) sizeList.append(s);
    return QVariant(map({{"path", path}, {"sizes", sizeList}, {"video", video}}));
  };
  services.pixels = [](const QString& path, qint64 maxPixel) {
    return QVariant(map({{"path", path}, {"maxPixel", maxPixel}}));
  };
  Fixture f(services);
  struct VideoCase {
    QVariant given;
    bool seen;
  };
  // Only a real bool true switches the flag on; an absent value and the text "true" both arrive as
  // false.
  for (const VideoCase& c : {VideoCase{QVariant(), false}, VideoCase{QStringLiteral("true"), false},
                             VideoCase{true, true}, VideoCase{false, false}}) {
    // A size of 0 is passed on to the service unchanged, whereas a maxPixel of 0 is refused.
    QVariantMap args = map({{"path", "/a.mov"}, {"sizes", list({256, 512, 0})}});
    // Leaves the key out altogether instead of sending a null value for it.
    if (c.given.isValid()) args.insert(QStringLiteral("video"), c.given);
    // The service echoes qint64 sizes while the expected list holds int; QVariant compares
    // integers by value, so the two are equal.
    EXPECT_EQ(f.call("thumbnails", args),
              MethodReply::success(
                  map({{"path", "/a.mov"}, {"sizes", list({256, 512, 0})}, {"video", c.seen}})))
        << c.given.toString().toStdString();
  }
  EXPECT_EQ(f.call("pixels", map({{"path", "/b.png"}, {"maxPixel", 100}})),
            MethodReply::success(map({{"path", "/b.png"}, {"maxPixel", 100}})));
}

// At most four thumbnail or pixel jobs run at once; the fifth waits for a place, and
// probes and file operations are answered meanwhile.
TEST(MediaDispatchTest, GateAdmitsFourAndOtherWorkCarriesOn) {
  // Starts without permits, so each job blocks until the test hands one out.
  QSemaphore release;
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  MediaServices services;
  services.pixels = [&](const QString& path, qint64) -> QVariant {
    // `started` only grows and shows how many jobs were ever admitted; `running` drops again and
    // shows how many hold a place now.
    ++started;
    ++running;
    release.acquire();
    --running;
    return path;
  };
  services.probeFile = [](const QString& path) -> QVariant { return map({{"path", path}}); };
  Fixture f(services);
  ReleaseOnExit releaseOnExit{release};

  std::vector<std::optional<MethodReply>> replies(5);
  std::vector<QCoro::Task<>> tasks;
  // GCC 12 cannot build braced initialisers inside a coroutine: the arguments come ready.
  auto send = [&](int i, QVariantMap args) -> QCoro::Task<> {
    // `args` is taken by value so that the coroutine keeps its own copy while suspended. The
    // captures live in the lambda object, so `send` must be a named variable that lasts as long as
    // the coroutines use it.
    replies[i] = co_await f.channel.invokeMethod(QStringLiteral("pixels"), args);
  };
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(send(i, map({{"path", QStringLiteral("/%1.jpg").arg(i)}, {"maxPixel", 64}})));
  }

  ASSERT_TRUE(spinUntil([&] { return started.load() == 4; }));
  // Reaching four does not show that the count stops there; this gives a fifth job time to start
  // if the gate would let it.
  vellora::testing::spin(100);
  EXPECT_EQ(started.load(), 4);
  EXPECT_EQ(running.load(), 4);

  // All four places are still held by blocked jobs, so these answers show that the gate does not
  // cover probes or trash calls.
  EXPECT_EQ(f.call("probe", map({{"paths", list({"/x.jpg"})}})),
            MethodReply::success(list({map({{"path", "/x.jpg"}})})));
  EXPECT_EQ(f.call("trash", map({{"paths", QVariantList()}})),
            MethodReply::success(QVariantList()));

  // One permit ends one job, and its place goes to the fifth: `started` reaches 5 while `running`
  // stays at 4 or below.
  release.release(1);
  ASSERT_TRUE(spinUntil([&] { return started.load() == 5; }));
  EXPECT_LE(running.load(), 4);
  // With the earlier permit this makes five, one for each job.
  release.release(4);
  ASSERT_TRUE(spinUntil([&] {
    return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r.has_value(); });
  }));
  // Jobs may finish in any order, but each reply must carry the path of its own call.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(*replies[i], MethodReply::success(QStringLiteral("/%1.jpg").arg(i)));
  }
}

// Sixty-four queued decodes start four threads, not one each.
TEST(MediaDispatchTest, QueuedDecodesShareFourThreads) {
  QSemaphore release;
  QMutex mutex;
  QSet<QThread*> threads;
  std::atomic<int> started{0};
  MediaServices services;
  services.pixels = [&](const QString& path, qint64) -> QVariant {
    {
      QMutexLocker lock(&mutex);
      // Noted before blocking, so the set holds every thread that ever ran a job, not only those
      // in use at the end.
      threads.insert(QThread::currentThread());
    }
    ++started;
    release.acquire();
    return path;
  };
  Fixture f(services);
  ReleaseOnExit releaseOnExit{release};
  int answered = 0;
  std::vector<QCoro::Task<>> tasks;
  auto send = [&](QVariantMap args) -> QCoro::Task<> {
    co_await f.channel.invokeMethod(QStringLiteral("pixels"), args);
    ++answered;
  };
  for (int i = 0; i < 64; ++i) {
    tasks.push_back(send(map({{"path", QStringLiteral("/%1.jpg").arg(i)}, {"maxPixel", 64}})));
  }
  ASSERT_TRUE(spinUntil([&] { return started.load() == MediaChannel::kThumbnailGate; }));
  vellora::testing::spin(100);
  EXPECT_EQ(started.load(), MediaChannel::kThumbnailGate);
  // One permit per job, so each thread that finishes a decode can go straight on to the queued
  // ones.
  release.release(64);
  ASSERT_TRUE(spinUntil([&] { return answered == 64; }));
  // Checked after all 64 jobs have run: the 60 that had to wait were taken up by the same threads.
  EXPECT_EQ(threads.size(), MediaChannel::kThumbnailGate);
}

// Run only by the test below, in a child process: a job blocks past the test's wait, the
// wait fails, and the binary must still end.
TEST(MediaDispatchChild, DISABLED_JobBlockedPastTheWait) {
  QSemaphore release;
  MediaServices services;
  services.pixels = [&](const QString& path, qint64) -> QVariant {
    release.acquire();
    return path;
  };
  Fixture f(services);
  // Destroyed before `f`, so the job gets its permit first and the fixture's destructor then has
  // nothing left to wait for.
  ReleaseOnExit releaseOnExit{release};
  std::optional<MethodReply> reply;
  auto send = [&](QVariantMap args) -> QCoro::Task<> {
    reply = co_await f.channel.invokeMethod(QStringLiteral("pixels"), args);
  };
  auto task = send(map({{"path", "/held.jpg"}, {"maxPixel", 64}}));
  // Cannot succeed, since no permit is given before this point. The failed ASSERT returns from the
  // test and so sets off the destructors under test.
  ASSERT_TRUE(spinUntil([&] { return reply.has_value(); }, 200));
}

TEST(MediaDispatchTest, FailedWaitStillEndsTheBinary) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString sandbox = env.value(QStringLiteral("VELLORA_TEST_SANDBOX"));
  // Gives the child a sandbox folder of its own, so that it does not work in the parent's. Without
  // the variable the environment is passed on unchanged.
  if (!sandbox.isEmpty()) env.insert(QStringLiteral("VELLORA_TEST_SANDBOX"), sandbox + "/child");
  child.setProcessEnvironment(env);
  // Puts both output streams into the single readAll below.
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Runs this same binary again. The DISABLED_ prefix keeps the test out of normal runs, so the
  // child needs the second flag as well as the filter.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=MediaDispatchChild.*"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(child.waitForStarted());
  // A minute is generous beside the child's short wait, so running into it means a hang rather
  // than a slow machine. The child is then killed so that it does not outlive this test.
  const bool ended = child.waitForFinished(60000);
  if (!ended) child.kill();
  ASSERT_TRUE(ended) << "the child hung after its failed wait";
  const QByteArray output = child.readAll();
  // A crash would also end the child, so a normal exit is required together with the non-zero code
  // that gtest gives for a failed test.
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(child.exitCode(), 0) << output.constData();
  // Ties the failure to the intended test, because the exit code alone doesn't say what failed.
  EXPECT_TRUE(output.contains("[  FAILED  ] MediaDispatchChild.DISABLED_JobBlockedPastTheWait"))
      << output.constData();
}

}  // namespace
