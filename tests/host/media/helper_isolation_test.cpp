#include "engine/method_channel.h"
#include "host/media/helper_services.h"
#include "host/media_channel.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace vellora::engine;
using vellora::host::MediaChannel;
using vellora::testing::spinUntil;
namespace media = vellora::host::media;
using namespace std::chrono_literals;

namespace {

// Peak resident memory of this process in kB.
qint64 peakKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

// Forgets the peak so far, so the next reading is the peak of what follows.
void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// Deadlines short enough that the hanging files cost seconds, not minutes.
constexpr auto kDeadline = 5s;

class HelperIsolationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    good_ = dir_.filePath("good.jpg");
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(image.save(good_, "JPEG"));
    media::HelperSettings settings = media::defaultHelperSettings();
    settings.probeDeadline = kDeadline;
    settings.pictureDeadline = kDeadline;
    media_ = std::make_unique<MediaChannel>(media::helperMediaServices(settings));
    channel_.setMethodCallHandler(
        [this](const MethodCall& call, MethodResult result) { media_->handle(call, result); });
  }

  // Sends every call at once and waits for all replies, at most long enough for each to
  // have met its deadline.
  std::vector<MethodReply> callAll(const std::vector<std::pair<QString, QVariantMap>>& calls) {
    std::vector<std::optional<MethodReply>> replies(calls.size());
    std::vector<QCoro::Task<>> tasks;
    auto send = [&](size_t i) -> QCoro::Task<> {
      replies[i] = co_await channel_.invokeMethod(calls[i].first, calls[i].second);
    };
    for (size_t i = 0; i < calls.size(); ++i) tasks.push_back(send(i));
    const bool all = spinUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](auto& r) { return r; }); },
        static_cast<int>(std::chrono::milliseconds(kDeadline).count()) *
                static_cast<int>(calls.size()) +
            30'000);
    EXPECT_TRUE(all);
    std::vector<MethodReply> out;
    for (auto& reply : replies) out.push_back(reply.value_or(MethodReply::error("no reply")));
    return out;
  }

  QTemporaryDir dir_;
  QString good_;
  ChannelRegistry registry_;
  MethodChannel channel_{QStringLiteral("vellora/media"), &registry_};
  std::unique_ptr<MediaChannel> media_;
};

// Files that crashed, froze or bloated the decoders: each answers null or a real result, this
// process lives and does not grow, and the good file after each one is answered.
TEST_F(HelperIsolationTest, ReproducersCannotCrashHangOrBloatTheCaller) {
  const QDir fixtures(qEnvironmentVariable("VELLORA_SOURCE_DIR") + "/tests/host/hostile/fixtures");
  const QStringList hostile =
      fixtures.entryList({"*.jpg", "*.nef", "*.heic", "*.png"}, QDir::Files);
  ASSERT_GE(hostile.size(), 9);

  // The good file answers first, so helpers are warm and its answers known.
  const auto baseline =
      callAll({{"probe", {{"paths", QStringList{good_}}}},
               {"thumbnails", {{"path", good_}, {"sizes", QVariantList{qint64{256}}}}},
               {"pixels", {{"path", good_}, {"maxPixel", qint64{320}}}}});
  const QVariant goodProbe = baseline[0].value().toList().value(0);
  ASSERT_EQ(goodProbe.toMap().value("width"), QVariant(qint64{640}));

  resetPeak();
  const qint64 peakBefore = peakKb();
  QStringList batch;
  std::vector<std::pair<QString, QVariantMap>> calls;
  for (const QString& name : hostile) {
    const QString path = fixtures.filePath(name);
    batch << path << good_;
    calls.push_back(
        {"thumbnails", {{"path", path}, {"sizes", QVariantList{qint64{512}, qint64{256}}}}});
    calls.push_back({"thumbnails", {{"path", good_}, {"sizes", QVariantList{qint64{256}}}}});
    calls.push_back({"pixels", {{"path", path}, {"maxPixel", qint64{1024}}}});
    calls.push_back({"pixels", {{"path", good_}, {"maxPixel", qint64{320}}}});
  }
  calls.push_back({"probe", {{"paths", batch}}});
  const std::vector<MethodReply> replies = callAll(calls);

  for (qsizetype i = 0; i < hostile.size(); ++i) {
    const std::string name = hostile[i].toStdString();
    const MethodReply& thumbnails = replies[4 * i];
    ASSERT_TRUE(thumbnails.isSuccess()) << name;
    if (!thumbnails.value().isNull()) {
      const QVariantList jpegs = thumbnails.value().toList();
      ASSERT_EQ(jpegs.size(), 2) << name;
      EXPECT_FALSE(QImage::fromData(jpegs[0].toByteArray(), "JPEG").isNull()) << name;
    }
    EXPECT_EQ(replies[4 * i + 1], baseline[1]) << name << ", then the good file";
    const MethodReply& pixels = replies[4 * i + 2];
    ASSERT_TRUE(pixels.isSuccess()) << name;
    if (!pixels.value().isNull()) {
      const QVariantMap map = pixels.value().toMap();
      EXPECT_EQ(map.value("bytes").toByteArray().size(),
                map.value("width").toLongLong() * map.value("height").toLongLong() * 4)
          << name;
    }
    EXPECT_EQ(replies[4 * i + 3], baseline[2]) << name << ", then the good file";
  }
  const MethodReply& probe = replies.back();
  ASSERT_TRUE(probe.isSuccess());
  const QVariantList maps = probe.value().toList();
  ASSERT_EQ(maps.size(), batch.size());
  for (qsizetype i = 0; i < hostile.size(); ++i) {
    const QVariant map = maps[2 * i];
    EXPECT_TRUE(map.isNull() || map.typeId() == QMetaType::QVariantMap) << hostile[i].toStdString();
    EXPECT_EQ(maps[2 * i + 1], goodProbe) << hostile[i].toStdString() << ", then the good file";
  }

  // The decoders' gigabytes stayed in the helpers.
  EXPECT_LT(peakKb() - peakBefore, 128 * 1024);
}

// A TIFF-based raw rewritten in place while it is probed (a reader that maps the file then
// faults): every probe answers, the good file beside it too, and this process lives.
TEST_F(HelperIsolationTest, RawRewrittenWhileProbedIsAnswered) {
  const QString raw = dir_.filePath("scan.dng");
  QImage image(3000, 2000, QImage::Format_RGB32);
  image.fill(Qt::gray);
  ASSERT_TRUE(image.save(raw, "TIFF"));
  QFile source(raw);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  source.close();

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      QFile file(raw);
      if (!file.open(QIODevice::ReadWrite)) continue;
      file.resize(bytes.size() / 16);  // cut under a reader's mapping
      file.resize(0);
      file.write(bytes);
      file.close();
    }
  });
  std::vector<std::pair<QString, QVariantMap>> calls;
  for (int i = 0; i < 20; ++i) calls.push_back({"probe", {{"paths", QStringList{raw, good_}}}});
  const std::vector<MethodReply> replies = callAll(calls);
  stop = true;
  writer.join();
  for (const MethodReply& reply : replies) {
    ASSERT_TRUE(reply.isSuccess());
    const QVariantList maps = reply.value().toList();
    ASSERT_EQ(maps.size(), 2);
    EXPECT_EQ(maps[1].toMap().value("width"), QVariant(qint64{640}));
  }
}

}  // namespace
