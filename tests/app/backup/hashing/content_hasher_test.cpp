// ContentHasher over a real channel registry: the host's answers as a handler gives them, the
// local fallback against sha256sum and md5sum of real files.

#include "app/backup/hashing/content_hasher.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::backup;
using vellora::testing::await;

namespace {

// The first word a shell pipeline prints: the digest tools' answer.
QString toolDigest(const QString& pipeline) {
  QProcess shell;
  shell.start("bash", {"-c", pipeline});
  EXPECT_TRUE(shell.waitForFinished(60000));
  return QString::fromLatin1(shell.readAllStandardOutput()).section(u' ', 0, 0).trimmed();
}

class ContentHasherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QByteArray bytes(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(11);
    for (char& c : bytes) c = static_cast<char>(generator.generate());
    path = folder.filePath("photo.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QString failureOf(QCoro::Task<QString>&& task) {
    try {
      await(std::move(task));
    } catch (const MediaHashException& e) {
      return e.text();
    }
    return QStringLiteral("none");
  }

  QTemporaryDir folder;
  QString path;
  engine::ChannelRegistry registry;
  ContentHasher hasher{&registry};
};

TEST_F(ContentHasherTest, WithoutAHostHandlerHashesLocallyFromThenOn) {
  const QString sha = await(hasher.hashFileSha256(path));
  EXPECT_EQ(sha, toolDigest("sha256sum '" + path + "'"));
  EXPECT_TRUE(isContentId(sha));
  EXPECT_FALSE(hasher.hostAvailable());

  // A handler that appears later is never asked.
  int hostCalls = 0;
  registry.setHandler(ContentHasher::kChannel,
                      [&](const engine::MethodCall&, engine::MethodResult r) {
                        ++hostCalls;
                        r.success(QStringLiteral("from the host"));
                      });
  EXPECT_EQ(await(hasher.hashFileSha256(path)), sha);
  EXPECT_EQ(hostCalls, 0);

  // Ranges: the first byte, one spanning the 4 MiB chunk size, the tail.
  struct Range {
    qint64 offset;
    qint64 length;
  };
  for (const Range range :
       {Range{0, 1}, Range{1000, 4 * 1024 * 1024 + 5}, Range{5 * 1024 * 1024, 17}}) {
    SCOPED_TRACE(range.offset);
    EXPECT_EQ(await(hasher.hashRangeMd5(path, range.offset, range.length)),
              toolDigest(QStringLiteral("tail -c +%1 '%2' | head -c %3 | md5sum")
                             .arg(range.offset + 1)
                             .arg(path)
                             .arg(range.length)));
  }
  // Bytes in memory; an empty file; a missing one and a range past the end are "io".
  EXPECT_EQ(ContentHasher::sha256OfBytes("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  QFile(folder.filePath("empty")).open(QIODevice::WriteOnly);
  EXPECT_EQ(await(hasher.hashFileSha256(folder.filePath("empty"))),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(failureOf(hasher.hashFileSha256(folder.filePath("gone"))), "MediaHashException(io)");
  EXPECT_EQ(failureOf(hasher.hashRangeMd5(path, 5 * 1024 * 1024, 100)), "MediaHashException(io)");
}

struct HostAnswerCase {
  const char* name;
  engine::MethodReply reply;
  const char* expected;  // the failure's text, or the digest answered
};

TEST_F(ContentHasherTest, HostAnswersAreTakenAsTheyCome) {
  const std::vector<HostAnswerCase> cases = {
      {"digest", engine::MethodReply::success(QStringLiteral("ab12")), "ab12"},
      {"not_found", engine::MethodReply::error("not_found"), "MediaHashException(not_found)"},
      {"failed", engine::MethodReply::error("failed", "disk"), "MediaHashException(failed)"},
      {"empty text", engine::MethodReply::success(QString()), "MediaHashException(io)"},
      {"null", engine::MethodReply::success(), "MediaHashException(io)"},
      {"a number", engine::MethodReply::success(qint64(7)), "MediaHashException(io)"},
  };
  QVariantMap lastArguments;
  for (const HostAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    registry.setHandler(ContentHasher::kChannel,
                        [&](const engine::MethodCall& call, engine::MethodResult r) {
                          lastArguments = call.arguments.toMap();
                          lastArguments.insert("method", call.method);
                          r.reply(c.reply);
                        });
    try {
      EXPECT_EQ(await(hasher.hashRangeMd5(path, 5, 10)), c.expected);
    } catch (const MediaHashException& e) {
      EXPECT_EQ(e.text(), c.expected);
    }
    // An error is the host's word: no fallback, and the host stays in use.
    EXPECT_TRUE(hasher.hostAvailable());
    EXPECT_EQ(
        lastArguments,
        (QVariantMap{
            {"method", "md5"}, {"path", path}, {"offset", qint64(5)}, {"length", qint64(10)}}));
  }
}

}  // namespace
