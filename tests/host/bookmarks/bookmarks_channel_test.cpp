#include "host/bookmarks_channel.h"
#include "engine/method_channel.h"
#include "host/bookmarks/folder_bookmark.h"
#include "host/media/file_operations.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QtEndian>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>

using namespace vellora::engine;
using vellora::host::BookmarksChannel;
using vellora::testing::await;

namespace {

QString freshFolder(const QString& name) {
  const QString folder = QDir::homePath() + QStringLiteral("/bookmarks/") + name;
  QDir(folder).removeRecursively();
  EXPECT_TRUE(QDir().mkpath(folder));
  return folder;
}

QVariantMap failure(const char* domain, qint64 code) {
  return QVariantMap{{"error", QString::fromLatin1(domain)}, {"code", code}};
}

QVariantMap found(const QString& path, bool stale) {
  return QVariantMap{{"path", path}, {"stale", stale}};
}

class BookmarksChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel.setMethodCallHandler(
        [this](const MethodCall& call, MethodResult result) { bookmarks.handle(call, result); });
  }
  MethodReply call(const QString& method, const QVariant& args) {
    return await(channel.invokeMethod(method, args));
  }
  QByteArray create(const QString& path) {
    const MethodReply reply = call("create", QVariantMap{{"path", path}});
    EXPECT_TRUE(reply.isSuccess()) << reply.errorCode().toStdString();
    return reply.value().toByteArray();
  }
  QVariant resolve(const QByteArray& bytes) {
    const MethodReply reply = call("resolve", QVariantMap{{"bytes", bytes}});
    EXPECT_TRUE(reply.isSuccess());
    return reply.value();
  }
  MethodReply startAccess(const QString& path) {
    return call("startAccess", QVariantMap{{"path", path}});
  }

  ChannelRegistry registry;
  MethodChannel channel{QStringLiteral("vellora/bookmarks"), &registry};
  BookmarksChannel bookmarks;
};

TEST_F(BookmarksChannelTest, ArgumentTable) {
  const QString folder = freshFolder(QStringLiteral("args"));
  struct Case {
    const char* name;
    QString method;
    QVariant args;
    MethodReply expected;
  };
  const MethodReply args = MethodReply::error(QStringLiteral("args"));
  const std::vector<Case> cases{
      {"create from a plain text", "create", folder, args},
      {"create without path", "create", QVariantMap(), args},
      {"create with empty path", "create", QVariantMap{{"path", ""}}, args},
      {"create with a number", "create", QVariantMap{{"path", 5}}, args},
      {"resolve bytes as integers", "resolve", QVariantMap{{"bytes", QVariantList{1, 2, 3}}}, args},
      {"resolve bytes as text", "resolve", QVariantMap{{"bytes", "VLBK"}}, args},
      {"resolve without a map", "resolve", QVariant(), args},
      {"startAccess without path", "startAccess", QVariantMap(), MethodReply::success(false)},
      {"startAccess with a number", "startAccess", QVariantMap{{"path", 1}},
       MethodReply::success(false)},
      {"startAccess before resolve", "startAccess", QVariantMap{{"path", folder}},
       MethodReply::success(false)},
      {"stopAccess without path", "stopAccess", QVariant(), MethodReply::success()},
      {"stopAccess never started", "stopAccess", QVariantMap{{"path", folder}},
       MethodReply::success()},
      {"other letter case", "Create", QVariantMap{{"path", folder}}, MethodReply::notImplemented()},
      {"unknown method", "refresh", QVariantMap(), MethodReply::notImplemented()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.method, c.args), c.expected) << c.name;
  }

  // A folder that does not exist: the system's reason as "domain code".
  const MethodReply missing = call("create", QVariantMap{{"path", folder + "/none"}});
  EXPECT_EQ(missing,
            MethodReply::error(QStringLiteral("create"), QStringLiteral("posix %1").arg(ENOENT)));
  const MethodReply file = call("create", QVariantMap{{"path", QStringLiteral("/dev/null")}});
  EXPECT_EQ(file,
            MethodReply::error(QStringLiteral("create"), QStringLiteral("posix %1").arg(ENOTDIR)));
}

TEST_F(BookmarksChannelTest, SameFolderResolvesToItsPath) {
  const QString folder = freshFolder(QStringLiteral("same"));
  const QByteArray bytes = create(folder + QStringLiteral("/./"));
  EXPECT_EQ(resolve(bytes), QVariant(found(folder, false)));
  EXPECT_EQ(startAccess(folder), MethodReply::success(true));
}

// A folder renamed in place, moved within its parent or to the trash is found again and
// the bookmark is stale; once it is gone entirely the reply names the system's reason.
TEST_F(BookmarksChannelTest, MovedFoldersAreFoundAgain) {
  const QString parent = freshFolder(QStringLiteral("moves"));
  const QString original = parent + QStringLiteral("/Holidays");
  QDir().mkpath(original);
  const QByteArray bytes = create(original);

  const QString renamed = parent + QStringLiteral("/Holidays 2024");
  ASSERT_TRUE(QDir().rename(original, renamed));
  EXPECT_EQ(resolve(bytes), QVariant(found(renamed, true)));
  EXPECT_EQ(startAccess(original), MethodReply::success(false));
  EXPECT_EQ(startAccess(renamed), MethodReply::success(true));

  const auto trashed = vellora::host::media::moveToTrash(renamed);
  ASSERT_TRUE(trashed);
  EXPECT_TRUE(
      trashed->startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Trash/files/")));
  EXPECT_EQ(resolve(bytes), QVariant(found(*trashed, true)));

  QDir(*trashed).removeRecursively();
  EXPECT_EQ(resolve(bytes), QVariant(failure("posix", ENOENT)));
}

// A folder that took the place of the bookmarked one is what the user finds at that path.
TEST_F(BookmarksChannelTest, ReplacedFolderIsStale) {
  const QString parent = freshFolder(QStringLiteral("replaced"));
  const QString original = parent + QStringLiteral("/Scans");
  QDir().mkpath(original);
  const QByteArray bytes = create(original);
  // Out of reach of the search: neither in the old parent nor in a trash.
  const QString away = freshFolder(QStringLiteral("replaced-away")) + QStringLiteral("/Scans");
  ASSERT_TRUE(QDir().rename(original, away));
  QDir().mkpath(original);
  EXPECT_EQ(resolve(bytes), QVariant(found(original, true)));
}

// A bookmark whose volume is no longer mounted: the folder now at its path is the mount
// point the volume left (ENODEV), unless it has the recorded inode (the same volume back
// under a new device number).
TEST_F(BookmarksChannelTest, AFolderWhoseVolumeIsNotMountedIsAway) {
  const QString folder = freshFolder(QStringLiteral("unmounted"));
  const QByteArray good = create(folder);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
  // Layout: magic 4, version 1, flags 1, device 8 at offset 6, inode 8 at offset 14.
  const auto patched = [&](quint64 device, quint64 inode) {
    QByteArray bytes = good;
    bytes[5] = 0;  // no birth time: only device and inode speak
    qToLittleEndian(device, bytes.data() + 6);
    qToLittleEndian(inode, bytes.data() + 14);
    return bytes;
  };
  const quint64 absent = makedev(4000, 4000);  // no file system of the test has this number
  struct Case {
    const char* name;
    QByteArray bytes;
    QVariant expected;
  };
  const std::vector<Case> cases{
      {"volume away, another folder at the path", patched(absent, info.st_ino ^ (quint64(1) << 40)),
       failure("posix", ENODEV)},
      {"volume back under a new number", patched(absent, info.st_ino), found(folder, true)},
      {"volume mounted, another folder at the path",
       patched(info.st_dev, info.st_ino ^ (quint64(1) << 40)), found(folder, true)},
      {"the same folder", patched(info.st_dev, info.st_ino), found(folder, false)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.bytes), c.expected) << c.name;
  }
}

// Bytes that are not a bookmark of ours answer the failure map, never a crash.
TEST_F(BookmarksChannelTest, GarbageBytes) {
  const QString folder = freshFolder(QStringLiteral("garbage"));
  const QByteArray good = create(folder);
  ASSERT_GT(good.size(), 40);
  QByteArray otherVersion = good;
  otherVersion[4] = 2;
  QByteArray unknownFlag = good;
  unknownFlag[5] = char(0x80);
  QByteArray relative = good;
  relative[38] = 'x';
  QByteArray withNul = good;
  withNul[good.size() - 1] = '\0';
  QByteArray hugeLength = good;
  hugeLength[34] = hugeLength[35] = hugeLength[36] = hugeLength[37] = char(0xff);
  struct Case {
    const char* name;
    QByteArray bytes;
    QVariantMap expected;
  };
  const QVariantMap malformed = failure("vellora.bookmark", 1);
  const std::vector<Case> cases{
      {"empty", QByteArray(), malformed},
      {"text", QByteArray("/home/someone/Pictures"), malformed},
      {"short by one", good.chopped(1), malformed},
      {"one byte more", good + 'x', malformed},
      {"other magic", QByteArray("XLBK") + good.mid(4), malformed},
      {"newer version", otherVersion, failure("vellora.bookmark", 2)},
      {"unknown flag", unknownFlag, malformed},
      {"relative path", relative, malformed},
      {"NUL in path", withNul, malformed},
      {"huge path length", hugeLength, malformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.bytes), QVariant(c.expected)) << c.name;
  }

  // Every truncation and a few thousand random corruptions: each answer is a path or a
  // failure map.
  QRandomGenerator random(20240611);
  for (int i = 0; i < 3000; ++i) {
    QByteArray bytes = i < good.size() ? good.left(i) : good;
    if (i >= good.size()) {
      for (int flips = 1 + random.bounded(3); flips > 0; --flips) {
        bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
      }
    }
    const QVariantMap reply = resolve(bytes).toMap();
    EXPECT_TRUE(reply.contains("path") != reply.contains("error")) << i;
  }
}

// Access is a set per path: one start opens it, repeats answer from the set, one stop
// closes it, and the next start asks again.
TEST_F(BookmarksChannelTest, AccessIsASetNotACounter) {
  const QString parent = freshFolder(QStringLiteral("access"));
  const QString folder = parent + QStringLiteral("/Library");
  QDir().mkpath(folder);
  resolve(create(folder));
  EXPECT_EQ(startAccess(folder), MethodReply::success(true));
  ASSERT_TRUE(QDir().rename(folder, parent + QStringLiteral("/Elsewhere")));
  EXPECT_EQ(startAccess(folder), MethodReply::success(true));  // answered from the set
  EXPECT_EQ(call("stopAccess", QVariantMap{{"path", folder}}), MethodReply::success());
  EXPECT_EQ(startAccess(folder), MethodReply::success(false));  // asked again: gone
}

TEST_F(BookmarksChannelTest, UnreadableFolderIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const QString folder = freshFolder(QStringLiteral("locked"));
  const QByteArray bytes = create(folder);
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0), 0);
  EXPECT_EQ(resolve(bytes), QVariant(found(folder, false)));
  EXPECT_EQ(startAccess(folder), MethodReply::success(false));
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  EXPECT_EQ(startAccess(folder), MethodReply::success(true));
}

}  // namespace
