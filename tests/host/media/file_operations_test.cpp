/*
 * Moves files to the trash and back, renames without replacing and measures free space, all on the
 * real file system under the test's HOME. Some tests send method calls through a channel into
 * MediaChannel, which also covers the shape of the replies; others call the media functions
 * directly. A trashed item has two halves that must stay in step, the item in the trash's files
 * folder and a .trashinfo record of the same name in its info folder, so the checks look at both.
 * No test empties the home trash, so most checks use the path that moveToTrash returned rather
 * than a guessed name.
 */
#include "host/media/file_operations.h"
#include "engine/method_channel.h"
#include "host/media/no_replace_rename.h"
#include "host/media_channel.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

using namespace vellora::engine;
using vellora::host::MediaChannel;
using vellora::testing::await;
namespace media = vellora::host::media;

namespace {

// Creates missing parent folders first, so tests can name nested paths directly. An existing file
// is truncated. A failed ASSERT returns from this helper only, and the calling test carries on to
// its own checks.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// An unopenable file reads as "<missing>", which keeps it distinct from an empty one and shows up
// plainly in a failed comparison.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Uses lstat, which looks at the link itself, so a dangling symlink counts as existing.
// QFileInfo::exists follows links and would report it as absent.
bool exists(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// GenericDataLocation follows XDG_DATA_HOME when that is set and otherwise lies under HOME, so the
// path is asked for on each call rather than fixed.
QString homeTrash() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Trash");
}

// A fresh folder under the test's own HOME (the home trash's volume).
QString freshFolder(const QString& name) {
  const QString folder = QDir::homePath() + QStringLiteral("/") + name;
  // Leftovers of an earlier run would occupy the names a test expects to be free.
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  return folder;
}

class FileOperationsTest : public ::testing::Test {
 protected:
  // Turns the asynchronous channel call into a plain return value, so a test can compare the reply
  // in the next statement.
  MethodReply call(const QString& method, const QVariant& args) {
    return await(channel.invokeMethod(method, args));
  }
  void SetUp() override {
    channel.setMethodCallHandler(
        [this](const MethodCall& c, MethodResult result) { mediaChannel.handle(c, result); });
  }
  // The channel holds the registry's address, so the registry is declared first and, with members
  // destroyed in reverse, goes last.
  ChannelRegistry registry;
  MethodChannel channel{QStringLiteral("vellora/media"), &registry};
  MediaChannel mediaChannel;
};

// Goes through the channel in both directions. The missing file sits between two real ones to show
// that replies keep the order of the request, with null in the place of a failure.
TEST_F(FileOperationsTest, TrashThenRestoreRoundTrip) {
  const QString folder = freshFolder(QStringLiteral("round trip"));
  const QString spaced = folder + QStringLiteral("/a b.jpg");
  // Two characters that the record must encode: é is the UTF-8 bytes C3 A9 and % itself becomes
  // %25, so the recorded path ends in /%C3%A9%25.png.
  const QString accented = folder + QStringLiteral("/é%.png");
  const QString missing = folder + QStringLiteral("/missing.jpg");
  writeFile(spaced, "first");
  writeFile(accented, "second");

  const MethodReply trashed =
      call("trash", QVariantMap{{"paths", QVariantList{spaced, missing, accented}}});
  ASSERT_TRUE(trashed.isSuccess());
  const QVariantList entries = trashed.value().toList();
  // An ASSERT, because the lines below index the list.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0], QVariant(homeTrash() + QStringLiteral("/files/a b.jpg")));
  EXPECT_TRUE(entries[1].isNull());
  EXPECT_EQ(entries[2], QVariant(homeTrash() + QStringLiteral("/files/é%.png")));
  EXPECT_FALSE(exists(spaced));
  EXPECT_EQ(readFile(entries[0].toString()), "first");

  // The record other trash tools read: the original path, percent-encoded, and the date.
  const QString info = homeTrash() + QStringLiteral("/info/a b.jpg.trashinfo");
  // The record is expected to hold the path with symlinks resolved, so a HOME reached through a
  // link would not match the plain folder string.
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  const QString text = QString::fromUtf8(readFile(info));
  // Slashes are excluded from the encoding and stay readable as separators, while the space does
  // not: the path ends in /a%20b.jpg.
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Trash Info]\nPath=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(
                                  canonicalFolder + QStringLiteral("/a b.jpg"), "/")) +
                              QStringLiteral("\nDeletionDate=")))
      << text.toStdString();
  // The date has seconds but no fraction or zone, and its newline ends the record.
  EXPECT_TRUE(text.contains(QRegularExpression(
      QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"))))
      << text.toStdString();
  EXPECT_TRUE(QString::fromUtf8(readFile(homeTrash() + QStringLiteral("/info/é%.png.trashinfo")))
                  .contains(QStringLiteral("/%C3%A9%25.png\n")));

  // Each item pairs a path inside the trash with the exact destination. The reply has one bool per
  // item, in request order.
  const MethodReply restored = call(
      "restore",
      QVariantMap{{"items", QVariantList{QVariantMap{{"from", entries[0]}, {"to", spaced}},
                                         QVariantMap{{"from", entries[2]}, {"to", accented}}}}});
  EXPECT_EQ(restored, MethodReply::success(QVariantList{true, true}));
  EXPECT_EQ(readFile(spaced), "first");
  EXPECT_EQ(readFile(accented), "second");
  // A restore has to clear both halves; a record left behind would describe an item that is no
  // longer in the trash.
  EXPECT_FALSE(exists(entries[0].toString()));
  EXPECT_FALSE(exists(info));
}

// Two files called photo.jpg compete for one name in the trash, and a folder is trashed as a
// single item with its contents.
TEST_F(FileOperationsTest, SameNameTwiceAndFolders) {
  const QString one = freshFolder(QStringLiteral("one"));
  const QString two = freshFolder(QStringLiteral("two"));
  writeFile(one + QStringLiteral("/photo.jpg"), "one");
  writeFile(two + QStringLiteral("/photo.jpg"), "two");
  writeFile(two + QStringLiteral("/album/inner.jpg"), "inner");

  const auto first = media::moveToTrash(one + QStringLiteral("/photo.jpg"));
  const auto second = media::moveToTrash(two + QStringLiteral("/photo.jpg"));
  const auto album = media::moveToTrash(two + QStringLiteral("/album"));
  // All three are dereferenced below, so an empty result has to stop the test here.
  ASSERT_TRUE(first && second && album);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(readFile(*first), "one");
  EXPECT_EQ(readFile(*second), "two");
  // The record is looked up by the name the item got in the trash, which for the second photo
  // differs from its original name.
  EXPECT_TRUE(exists(homeTrash() + QStringLiteral("/info/") + QFileInfo(*second).fileName() +
                     QStringLiteral(".trashinfo")));
  // The contents stay reachable beneath the trashed folder.
  EXPECT_EQ(readFile(*album + QStringLiteral("/inner.jpg")), "inner");

  // The folder `two` itself was never trashed, so the parent that a restore needs is still in
  // place.
  EXPECT_TRUE(media::restoreFromTrash(*second, two + QStringLiteral("/photo.jpg")));
  EXPECT_TRUE(media::restoreFromTrash(*album, two + QStringLiteral("/album")));
  EXPECT_EQ(readFile(two + QStringLiteral("/album/inner.jpg")), "inner");
  // The other photo's record stays with it.
  EXPECT_TRUE(exists(homeTrash() + QStringLiteral("/info/") + QFileInfo(*first).fileName() +
                     QStringLiteral(".trashinfo")));
}

// A name that fills a whole file name still gets its record beside it in the trash.
TEST_F(FileOperationsTest, LongNamesAreShortenedInTheTrash) {
  const QString folder = freshFolder(QStringLiteral("long"));
  // 120 times é at two bytes each is 240, plus ten for "xyzabc.jpg". Adding the ten bytes of
  // ".trashinfo" gives 260, over the usual limit of 255 bytes for a file name, so the item can't
  // keep its full name in the trash.
  const QString name = QString(120, QChar(0x00e9)) + QStringLiteral("xyzabc.jpg");  // 250 bytes
  ASSERT_EQ(QFile::encodeName(name).size(), 250);
  // The first round's item stays in the trash, so the second round has to shorten the same name
  // and still avoid the one already taken.
  for (int round = 0; round < 2; ++round) {
    const QString original = folder + QStringLiteral("/") + name;
    writeFile(original, "long");
    const auto trashed = media::moveToTrash(original);
    ASSERT_TRUE(trashed) << round;
    const QString trashedName = QFileInfo(*trashed).fileName();
    // The cut has to come out of the stem, since the extension must survive it.
    EXPECT_TRUE(trashedName.endsWith(QStringLiteral(".jpg"))) << round;
    EXPECT_TRUE(exists(homeTrash() + QStringLiteral("/info/") + trashedName +
                       QStringLiteral(".trashinfo")));
    if (round == 1) {
      // The full name comes back because the caller passes the destination; the shortened name in
      // the trash plays no part in it.
      EXPECT_TRUE(media::restoreFromTrash(*trashed, original));
      EXPECT_EQ(readFile(original), "long");
    }
  }
}

// Restore keeps both sides whenever the way back is not free.
TEST_F(FileOperationsTest, RestoreNeverReplaces) {
  const QString folder = freshFolder(QStringLiteral("occupied"));
  struct Case {
    const char* name;
    // Runs once the item is in the trash and before the restore, to make the way back unusable.
    std::function<void(const QString& original)> block;
  };
  const std::vector<Case> cases{
      {"a new file at the original path",
       [](const QString& original) { writeFile(original, "newcomer"); }},
      {"a dangling link at the original path",
       [](const QString& original) {
         // A check that follows links would find no file here and call the path free, although the
         // name is taken.
         ASSERT_EQ(::symlink("/nowhere/at/all", QFile::encodeName(original).constData()), 0);
       }},
      {"the original folder is gone",
       [](const QString& original) {
         // Restore is expected to answer false here rather than create the missing folder again.
         QDir(QFileInfo(original).absolutePath()).removeRecursively();
       }},
  };
  for (const Case& c : cases) {
    const QString original = folder + QStringLiteral("/sub/photo.jpg");
    writeFile(original, "trashed");
    const auto trashed = media::moveToTrash(original);
    ASSERT_TRUE(trashed) << c.name;
    c.block(original);

    // A refused item is a false inside a successful reply, not an error of the whole call.
    const MethodReply reply = call(
        "restore",
        QVariantMap{{"items", QVariantList{QVariantMap{{"from", *trashed}, {"to", original}}}}});
    EXPECT_EQ(reply, MethodReply::success(QVariantList{false})) << c.name;
    EXPECT_EQ(readFile(*trashed), "trashed") << c.name;
    EXPECT_TRUE(exists(homeTrash() + QStringLiteral("/info/") + QFileInfo(*trashed).fileName() +
                       QStringLiteral(".trashinfo")))
        << c.name;
    // isFile follows links, so it is true only in the case that wrote a newcomer; the dangling
    // link and the missing folder skip this check.
    if (QFileInfo(original).isFile()) {
      EXPECT_EQ(readFile(original), "newcomer") << c.name;
    }
    // The cases share one path. A dangling link left here would make the next writeFile open the
    // link's target instead of a new file.
    QDir(folder + QStringLiteral("/sub")).removeRecursively();
  }
}

// Restore only takes items out of a trash this host knows, puts them exactly where it was
// told, and removes only the record of the item it moved.
TEST_F(FileOperationsTest, RestoreRefusesWhatIsNotItsOwn) {
  const QString folder = freshFolder(QStringLiteral("refused"));
  const QString files = homeTrash() + QStringLiteral("/files");
  const QString info = homeTrash() + QStringLiteral("/info");
  struct Case {
    const char* name;
    // Prepares the files and answers {from, to}; `trashed` is a real trashed item.
    std::function<std::pair<QString, QString>(const QString& trashed, const QString& original)>
        arrange;
  };
  const std::vector<Case> cases{
      {"the destination's folder is a planted link",
       [&](const QString& trashed, const QString&) {
         // A rename through the link would land in elsewhere/photo.jpg, which the loop below
         // checks for.
         QDir().mkpath(folder + QStringLiteral("/elsewhere"));
         const QString link = folder + QStringLiteral("/linked");
         EXPECT_EQ(::symlink(QFile::encodeName(folder + QStringLiteral("/elsewhere")).constData(),
                             QFile::encodeName(link).constData()),
                   0);
         return std::pair{trashed, link + QStringLiteral("/photo.jpg")};
       }},
      {"dot-dot in the source",
       [&](const QString& trashed, const QString& original) {
         // This resolves to the genuine trashed item, so the spelling of the path is the only
         // ground for refusing it.
         return std::pair{files + QStringLiteral("/../files/") + QFileInfo(trashed).fileName(),
                          original};
       }},
      {"dot-dot in the destination",
       [&](const QString& trashed, const QString&) {
         // The `sub` folder still exists and the resolved target is free, which leaves the dot-dot
         // as the only obstacle.
         return std::pair{trashed, folder + QStringLiteral("/sub/../photo.jpg")};
       }},
      {"a relative destination",
       [&](const QString& trashed, const QString&) {
         // Where this would land depends on the process's working directory.
         return std::pair{trashed, QStringLiteral("photo.jpg")};
       }},
      {"a source outside any trash, in a folder named files",
       [&](const QString&, const QString& original) {
         // Copies the layout of a trash, record included, to show that a parent folder called
         // files is not enough. The record must survive the refusal too.
         const QString fake = folder + QStringLiteral("/x/files/victim.jpg");
         writeFile(fake, "not trashed");
         writeFile(folder + QStringLiteral("/x/info/victim.jpg.trashinfo"), "record");
         return std::pair{fake, original};
       }},
      {"a source deeper inside the trash",
       [&](const QString&, const QString& original) {
         // Only direct children of the files folder are trash items with a record of their own;
         // this one lies a level below.
         const QString nested = files + QStringLiteral("/album/inner.jpg");
         writeFile(nested, "nested");
         return std::pair{nested, original};
       }},
  };
  for (const Case& c : cases) {
    const QString original = folder + QStringLiteral("/sub/photo.jpg");
    writeFile(original, "trashed");
    // Trashed before `arrange` runs, because most cases build their source path from the real
    // item.
    const auto trashed = media::moveToTrash(original);
    ASSERT_TRUE(trashed) << c.name;
    const QString record =
        info + QStringLiteral("/") + QFileInfo(*trashed).fileName() + QStringLiteral(".trashinfo");
    const auto [from, to] = c.arrange(*trashed, original);
    // For the fake and the nested source this holds "not trashed" and "nested", so the check after
    // the refusal can tell that the file was neither moved nor changed.
    const QByteArray before = exists(from) ? readFile(from) : QByteArray();

    EXPECT_FALSE(media::restoreFromTrash(from, to)) << c.name;
    EXPECT_EQ(readFile(*trashed), "trashed") << c.name;
    EXPECT_TRUE(exists(record)) << c.name;
    if (!before.isEmpty()) {
      EXPECT_EQ(readFile(from), before) << c.name;
    }
    // Trashing emptied this path, so a file here could only come from a restore that went ahead.
    EXPECT_FALSE(exists(original)) << c.name;
    EXPECT_FALSE(exists(folder + QStringLiteral("/elsewhere/photo.jpg"))) << c.name;
    // Reads as: if this case built the fake trash, its record is still there. Cases without an x
    // folder pass through the second half.
    EXPECT_TRUE(exists(folder + QStringLiteral("/x/info/victim.jpg.trashinfo")) ||
                !exists(folder + QStringLiteral("/x")))
        << c.name;
    // Clears the planted link and the fake trash so that no later case meets them. The album lies
    // in the real trash, outside `folder`, and needs its own removal.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QDir(files + QStringLiteral("/album")).removeRecursively();
  }
}

// A restored item takes its own record with it and leaves the records of others alone.
TEST_F(FileOperationsTest, RestoreRemovesOnlyItsOwnRecord) {
  const QString folder = freshFolder(QStringLiteral("records"));
  writeFile(folder + QStringLiteral("/a.jpg"), "a");
  writeFile(folder + QStringLiteral("/b.jpg"), "b");
  const auto a = media::moveToTrash(folder + QStringLiteral("/a.jpg"));
  const auto b = media::moveToTrash(folder + QStringLiteral("/b.jpg"));
  // Both items have to be in the trash at once, or the check on b's record would prove nothing.
  ASSERT_TRUE(a && b);
  const QString info = homeTrash() + QStringLiteral("/info/");
  EXPECT_TRUE(media::restoreFromTrash(*a, folder + QStringLiteral("/a.jpg")));
  EXPECT_EQ(readFile(folder + QStringLiteral("/a.jpg")), "a");
  EXPECT_FALSE(exists(info + QFileInfo(*a).fileName() + QStringLiteral(".trashinfo")));
  EXPECT_TRUE(exists(info + QFileInfo(*b).fileName() + QStringLiteral(".trashinfo")));
}

// The move itself refuses a taken target, so a file that appears after the check is safe.
TEST_F(FileOperationsTest, RenameRefusesTakenTargets) {
  const QString folder = freshFolder(QStringLiteral("rename"));
  writeFile(folder + QStringLiteral("/from.jpg"), "from");
  writeFile(folder + QStringLiteral("/to.jpg"), "to");
  // POSIX rename lets a directory replace an empty directory, so this pair would succeed with a
  // plain rename; a non-empty target would be refused anyway.
  QDir().mkpath(folder + QStringLiteral("/from-dir/x"));
  QDir().mkpath(folder + QStringLiteral("/empty-dir"));
  auto encoded = [&](const char* name) { return QFile::encodeName(folder + "/" + name); };

  // The result is the error number itself, with 0 for success, so errno is not consulted.
  EXPECT_EQ(media::renameNoReplace(encoded("from.jpg"), encoded("to.jpg")), EEXIST);
  EXPECT_EQ(readFile(folder + QStringLiteral("/to.jpg")), "to");
  EXPECT_EQ(readFile(folder + QStringLiteral("/from.jpg")), "from");
  EXPECT_EQ(media::renameNoReplace(encoded("from-dir"), encoded("empty-dir")), EEXIST);
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/from-dir/x")));
  // The same source moves once the target is free, so the refusal above was due to the target
  // alone.
  EXPECT_EQ(media::renameNoReplace(encoded("from.jpg"), encoded("free.jpg")), 0);
  EXPECT_EQ(readFile(folder + QStringLiteral("/free.jpg")), "from");
}

// An item of another volume goes to that volume's own trash, with a path relative to it.
TEST_F(FileOperationsTest, OtherVolumeUsesItsOwnTrash) {
  const QString volume = QStringLiteral("/dev/shm");
  struct stat home {
  }, shm{};
  // The two device numbers must differ, or the file would belong in the home trash. A home trash
  // that does not exist yet fails its stat and also skips the test.
  if (::stat(QFile::encodeName(homeTrash()).constData(), &home) != 0 ||
      ::stat(QFile::encodeName(volume).constData(), &shm) != 0 || home.st_dev == shm.st_dev ||
      ::access(QFile::encodeName(volume).constData(), W_OK) != 0) {
    GTEST_SKIP() << "needs a writable /dev/shm on another volume than the home trash";
  }
  // The per-user trash at the top of a volume carries the numeric user id in its name.
  const QString trashRoot = volume + QStringLiteral("/.Trash-") + QString::number(::getuid());
  // Noted before anything is trashed, so the cleanup at the end removes the folder only if this
  // test brought it into being and leaves a user's own trash alone.
  const bool trashExisted = QFileInfo::exists(trashRoot);
  QTemporaryDir dir(volume + QStringLiteral("/vellora-trash-test-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString original = dir.path() + QStringLiteral("/clip.mov");
  writeFile(original, "clip");

  const auto trashed = media::moveToTrash(original);
  ASSERT_TRUE(trashed);
  // Only the start of the name is checked, since a clip.mov already in this trash would force a
  // different ending.
  EXPECT_TRUE(trashed->startsWith(trashRoot + QStringLiteral("/files/clip")))
      << trashed->toStdString();
  const QString info = trashRoot + QStringLiteral("/info/") + QFileInfo(*trashed).fileName() +
                       QStringLiteral(".trashinfo");
  // Relative to the top of the volume, so the record reads Path=<temporary folder>/clip.mov
  // without /dev/shm, where the home trash records an absolute path.
  const QString relative = QFileInfo(dir.path()).fileName() + QStringLiteral("/clip.mov");
  EXPECT_TRUE(
      QString::fromUtf8(readFile(info)).contains(QStringLiteral("\nPath=") + relative + "\n"));
  EXPECT_TRUE(media::trashFilesFolders(original).contains(trashRoot + QStringLiteral("/files")));

  EXPECT_TRUE(media::restoreFromTrash(*trashed, original));
  EXPECT_EQ(readFile(original), "clip");
  EXPECT_FALSE(exists(info));
  if (!trashExisted) QDir(trashRoot).removeRecursively();
}

TEST_F(FileOperationsTest, FreeSpaceIsCloseToDf) {
  const QString path = QDir::homePath();
  QProcess df;
  // -B1 makes df count in bytes and --output=avail limits it to one column, hence exactly two
  // lines, a header and the number. That column leaves out blocks reserved for root.
  df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=avail"), path});
  ASSERT_TRUE(df.waitForFinished(10000));
  const QStringList lines =
      QString::fromLatin1(df.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  const qint64 expected = lines[1].trimmed().toLongLong();

  const MethodReply reply = call("freeSpace", QVariantMap{{"path", path}});
  ASSERT_TRUE(reply.isSuccess());
  const qint64 free = reply.value().toLongLong();
  // Other writers share the volume: allow 1% or 64 MiB, whichever is larger.
  const qint64 slack = std::max<qint64>(expected / 100, 64LL << 20);
  // With 100 GiB free the tolerance is 1 GiB; below 6.25 GiB one percent drops under 64 MiB and
  // the fixed floor applies.
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), static_cast<double>(slack));
}

}  // namespace
