/*
 * Checks the digests that the backup channel computes for files and byte ranges, along with its
 * refusals. Expected values come from the system's command-line tools for the large file and from
 * QCryptographicHash for the small ones. Each test has a fresh folder, registry and channel, but
 * the hashing queue belongs to the whole process: the first test needs it not to exist yet, so it
 * has to run before those that hash.
 */
#include "host/backup_channel.h"
#include "engine/method_channel.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vellora::engine;
using vellora::host::BackupChannel;
using vellora::testing::await;

namespace {

// The same seed gives the same bytes. The generator fills whole 32-bit words and the loop sets
// what remains: for 9 MiB + 13 bytes, 2359299 words cover all but the last byte. Without the loop
// that byte would stay uninitialized.
QByteArray randomBytes(qsizetype size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(seed);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  for (qsizetype i = size / 4 * 4; i < size; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  // The file is closed, and so flushed, when the helper returns; the channel and the shell tools
  // then see all of it. A failed assertion leaves only this helper, not the calling test.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The first word a shell tool prints (the digest of `sha256sum`, `md5sum`).
QString toolDigest(const QString& command) {
  // Goes through a shell so that a command may contain a pipe. The tools print the digest, then
  // spaces and a name, so the cut at the first space leaves the digest.
  QProcess shell;
  shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
  EXPECT_TRUE(shell.waitForFinished(60000));
  return QString::fromLatin1(shell.readAllStandardOutput()).section(' ', 0, 0);
}

QString hex(QCryptographicHash::Algorithm algorithm, const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

class BackupChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a folder.
    ASSERT_TRUE(dir_.isValid());
    channel_.setMethodCallHandler(&BackupChannel::handle);
  }
  QString path(const QString& name) const { return dir_.filePath(name); }
  MethodReply call(const QString& method, const QVariant& arguments) {
    return await(channel_.invokeMethod(method, arguments));
  }

  QTemporaryDir dir_;
  ChannelRegistry registry_;
  // Has to stay below registry_, whose address it takes: members are built in this order and
  // destroyed in reverse.
  MethodChannel channel_{QStringLiteral("vellora/backup"), &registry_};
};

TEST_F(BackupChannelTest, ArgumentErrorsAreAnsweredBeforeAnyHashingQueueExists) {
  struct Case {
    const char* name;
    QString method;
    QVariant arguments;
    bool implemented;
  };
  // Apart from the unknown methods, each row spoils one thing about the arguments. A negative
  // offset is refused here, whereas a negative length is accepted and means the rest of the file.
  const std::vector<Case> cases{
      {"not a map", "sha256", QStringLiteral("/etc/hostname"), true},
      {"null", "md5", QVariant(), true},
      {"path missing", "sha256", QVariantMap{}, true},
      {"path a number", "sha256", QVariantMap{{"path", qint64(7)}}, true},
      {"path a buffer", "md5", QVariantMap{{"path", QByteArray("/etc/hostname")}}, true},
      {"negative offset", "md5", QVariantMap{{"path", "/etc/hostname"}, {"offset", qint64(-1)}},
       true},
      {"offset not finite", "md5", QVariantMap{{"path", "/etc/hostname"}, {"offset", qInf()}},
       true},
      {"another digest", "sha512", QVariantMap{{"path", "/etc/hostname"}}, false},
      {"letter case", "SHA256", QVariantMap{{"path", "/etc/hostname"}}, false},
  };
  for (const Case& c : cases) {
    const MethodReply reply = call(c.method, c.arguments);
    if (c.implemented) {
      EXPECT_EQ(reply, MethodReply::error("arguments")) << c.name;
    } else {
      EXPECT_TRUE(reply.isNotImplemented()) << c.name;
    }
  }
  // Refused calls never start the hashing pool (the other tests of this binary come after).
  EXPECT_EQ(BackupChannel::existingQueue(), nullptr);
}

TEST_F(BackupChannelTest, DigestsMatchTheSystemTools) {
  // Spans three read chunks and ends inside the third.
  const QByteArray bytes = randomBytes(9 * 1024 * 1024 + 13, 42);
  const QString big = path("big file.bin");
  writeFile(big, bytes);
  // The file name contains a space, at which the shell would otherwise split it.
  const QString quoted = "'" + big + "'";

  const MethodReply sha = call("sha256", QVariantMap{{"path", big}});
  ASSERT_TRUE(sha.isSuccess());
  EXPECT_EQ(sha.value().toString(), toolDigest("sha256sum " + quoted));
  EXPECT_EQ(sha.value().toString().size(), 64);

  struct Range {
    qint64 offset;
    qint64 length;
  };
  // One single byte, one range that starts 3 bytes before 5 MiB and ends at 9 MiB + 4, which is 9
  // bytes short of the end, and one that stops exactly at the end.
  for (const Range r : {Range{0, 1}, Range{5 * 1024 * 1024 - 3, 4 * 1024 * 1024 + 7},
                        Range{1000, bytes.size() - 1000}}) {
    const MethodReply md5 =
        call("md5", QVariantMap{{"path", big}, {"offset", r.offset}, {"length", r.length}});
    ASSERT_TRUE(md5.isSuccess()) << r.offset;
    // The two flags make dd count skip and count in bytes instead of blocks, so uneven ranges come
    // out exact.
    const QString dd = QString(
                           "dd if=%1 iflag=skip_bytes,count_bytes skip=%2 count=%3 "
                           "status=none | md5sum")
                           .arg(quoted)
                           .arg(r.offset)
                           .arg(r.length);
    EXPECT_EQ(md5.value().toString(), toolDigest(dd)) << r.offset;
  }
  // Without a length the digest runs to the end of the file. tail counts from 1, so skipping bytes
  // 0 to 999 is written +1001.
  const MethodReply tail = call("md5", QVariantMap{{"path", big}, {"offset", qint64(1000)}});
  EXPECT_EQ(tail.value().toString(), toolDigest(QString("tail -c +1001 %1 | md5sum").arg(quoted)));
}

TEST_F(BackupChannelTest, RangesAndFilesTable) {
  const QByteArray bytes = randomBytes(1000, 7);
  const QString file = path("f.bin");
  const QString empty = path("empty.bin");
  writeFile(file, bytes);
  writeFile(empty, {});
  const QString fifo = path("pipe.mov");
  // Nobody writes to this pipe, so a plain open for reading would hang. Mode 0600 lets the owner
  // read it, which leaves the file type as the ground for refusal.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString nothing = hex(QCryptographicHash::Md5, {});
  const auto md5 = [](const QByteArray& b) { return hex(QCryptographicHash::Md5, b); };

  struct Case {
    const char* name;
    QString method;
    QVariantMap arguments;
    MethodReply expected;
  };
  // The file has 1000 bytes. Offset 990 with length 10 ends exactly there and succeeds; length 11
  // would need byte 1001 and gives "io", not the digest of a shorter range. Without a length, an
  // offset at or past the end hashes nothing and still succeeds. A missing file is reported even
  // for length 0, and a text offset is ignored, while doubles count as numbers.
  const std::vector<Case> cases{
      {"sha256 of an empty file",
       "sha256",
       {{"path", empty}},
       MethodReply::success(hex(QCryptographicHash::Sha256, {}))},
      {"sha256 ignores the range",
       "sha256",
       {{"path", file}, {"offset", qint64(10)}, {"length", qint64(5)}},
       MethodReply::success(hex(QCryptographicHash::Sha256, bytes))},
      {"md5 length 0",
       "md5",
       {{"path", file}, {"length", qint64(0)}},
       MethodReply::success(nothing)},
      {"md5 length 0 of a missing file",
       "md5",
       {{"path", path("gone")}, {"length", qint64(0)}},
       MethodReply::error("not_found")},
      {"offset at the end",
       "md5",
       {{"path", file}, {"offset", qint64(1000)}},
       MethodReply::success(nothing)},
      {"offset past the end",
       "md5",
       {{"path", file}, {"offset", qint64(5000)}},
       MethodReply::success(nothing)},
      {"offset past the end with a length",
       "md5",
       {{"path", file}, {"offset", qint64(5000)}, {"length", qint64(1)}},
       MethodReply::error("io")},
      {"range past the end",
       "md5",
       {{"path", file}, {"offset", qint64(990)}, {"length", qint64(11)}},
       MethodReply::error("io")},
      {"range up to the end",
       "md5",
       {{"path", file}, {"offset", qint64(990)}, {"length", qint64(10)}},
       MethodReply::success(md5(bytes.mid(990)))},
      {"negative length is the rest",
       "md5",
       {{"path", file}, {"offset", qint64(10)}, {"length", qint64(-5)}},
       MethodReply::success(md5(bytes.mid(10)))},
      {"offset as text counts from 0",
       "md5",
       {{"path", file}, {"offset", "10"}, {"length", qint64(20)}},
       MethodReply::success(md5(bytes.left(20)))},
      {"numbers as doubles",
       "md5",
       {{"path", file}, {"offset", 10.0}, {"length", 20.0}},
       MethodReply::success(md5(bytes.mid(10, 20)))},
      {"empty path", "sha256", {{"path", ""}}, MethodReply::error("not_found")},
      {"missing file", "sha256", {{"path", path("gone")}}, MethodReply::error("not_found")},
      {"folder", "sha256", {{"path", dir_.path()}}, MethodReply::error("not_found")},
      {"fifo does not block", "sha256", {{"path", fifo}}, MethodReply::error("not_found")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.method, c.arguments), c.expected) << c.name;
  }
}

TEST_F(BackupChannelTest, UnreadableFileIsNotFound) {
  // Root bypasses permission bits, so the file would be readable and the call would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const QString file = path("secret.bin");
  writeFile(file, "x");
  // The file still exists but can only be written; the caller gets the same code as for a missing
  // one.
  QFile::setPermissions(file, QFileDevice::WriteOwner);
  EXPECT_EQ(call("sha256", QVariantMap{{"path", file}}), MethodReply::error("not_found"));
}

TEST_F(BackupChannelTest, CallsSentTogetherEachGetTheirOwnReply) {
  std::vector<QString> files;
  std::vector<QByteArray> contents;
  for (int i = 0; i < 8; ++i) {
    // Sizes run from 300000 to 844439 bytes, each with its own seed, so a reply delivered to the
    // wrong call would show up as a wrong digest.
    contents.push_back(randomBytes(300000 + i * 77777, static_cast<quint32>(i)));
    files.push_back(path(QString("f%1").arg(i)));
    writeFile(files.back(), contents.back());
  }
  std::vector<QCoro::Task<MethodReply>> pending;
  for (const QString& file : files) {
    // All eight calls are made before the first is awaited, so they are pending together.
    pending.push_back(channel_.invokeMethod("sha256", QVariantMap{{"path", file}}));
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    // Tasks can only be moved, not copied. The index ties each reply to the contents written for
    // that call, whatever order the hashes finish in.
    EXPECT_EQ(await(std::move(pending[i])),
              MethodReply::success(hex(QCryptographicHash::Sha256, contents[i])));
  }
  // The counterpart of the null check in the first test: accepted calls do create the queue.
  EXPECT_NE(BackupChannel::existingQueue(), nullptr);
}

}  // namespace
