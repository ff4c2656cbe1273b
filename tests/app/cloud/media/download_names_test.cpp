// Names and files of downloads: the name table, names that cannot leave their folder, new
// files that never replace or follow anything, and this user's own temporary folder.

#include "app/cloud/media/download_names.h"
#include "app/cloud/media/download_temp_folder.h"
#include "app/library/download_target.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace vellora::testing {
namespace {

// Checks the path a download takes to disk: a file name is derived from the catalog record,
// cleaned to a single path segment, and then claimed as a new file in the target or temporary
// folder. The file tests use real temporary directories and plant symbolic links, because the
// rules on links and permissions show only on a real file system. The id below has 64 hex digits,
// and its first twelve appear in the names made for records without a usable name of their own.
const QString kId =
    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

database::CatalogMedia record(QString name, QString mime,
                              database::CloudMediaKind kind = database::CloudMediaKind::photo) {
  database::CatalogMedia media;
  media.name = std::move(name);
  media.mime = std::move(mime);
  media.kind = kind;
  return media;
}

TEST(DownloadNamesTest, FileNamesFollowTheTable) {
  using K = database::CloudMediaKind;
  struct Case {
    database::CatalogMedia media;
    QString id;
    QString expected;
  };
  // A name's own extension wins over the MIME type, so the HEIC name stays although the type says
  // JPEG. A name without one gets it from the type, as clip becomes clip.mov. Where nothing usable
  // is left, as with "..", the name is IMG_ or VID_ by kind plus twelve digits of the id, or
  // Vellora if the id is not a valid one. Unknown video types end in mp4, unknown image types in
  // bin.
  const Case cases[] = {
      {record("IMG_0001.HEIC", "image/jpeg"), kId, "IMG_0001.HEIC"},
      {record("", "video/x-matroska", K::video), kId, "VID_0123456789ab.mp4"},
      {record("", "image/x-unknown"), kId, "IMG_0123456789ab.bin"},
      {record("a/../x\n", "image/jpeg"), kId, "x.jpg"},
      {record("clip", "video/quicktime", K::video), kId, "clip.mov"},
      {record("scan", "image/x-adobe-dng"), kId, "scan.dng"},
      {record("..", "image/heif"), kId, "IMG_0123456789ab.heic"},
      {record("C:\\Users\\me\\\x7f", "image/png"), kId, "IMG_0123456789ab.png"},
      {record("", "image/webp"), "not-an-id", "IMG_Vellora.webp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloud::downloadFileName(c.media, c.id), c.expected) << c.media.name.toStdString();
  }
}

TEST(DownloadNamesTest, CleanAndSafeNamesStayInsideTheirFolder) {
  // Only the part after the last separator survives, then the tab and the outer spaces go, which
  // leaves passwd.
  EXPECT_EQ(cloud::cleanCloudFileName(" ../../etc/pass\twd "), "passwd");
  EXPECT_EQ(cloud::cleanCloudFileName("a\\b\\.."), "");
  EXPECT_EQ(library::safeDownloadName("dir/x.jpg"), "x.jpg");
  // The library's version gives a fixed name when nothing usable remains, so its callers get a
  // real file name.
  EXPECT_EQ(library::safeDownloadName("  ..  "), "Vellora");
  EXPECT_EQ(library::safeDownloadName("a\\"), "Vellora");
}

TEST(DownloadNamesTest, ATakenNameGetsTheNextNumberAndNothingIsFollowed) {
  QTemporaryDir folder;
  QTemporaryDir elsewhere;
  const QString dir = folder.path();
  // Opening for writing creates the file, and the temporary object closes it at the end of the
  // statement.
  QFile(dir + "/x.jpg").open(QIODevice::WriteOnly);

  EXPECT_EQ(library::uniqueDownloadTarget(dir, "x.jpg"), dir + "/x (2).jpg");
  // The same question gets a new answer because the call before it created x (2).jpg on disk; the
  // name is claimed, not just proposed.
  EXPECT_EQ(library::uniqueDownloadTarget(dir, "x.jpg"), dir + "/x (3).jpg");
  EXPECT_EQ(QFileInfo(dir + "/x (2).jpg").size(), 0);
  // A leading dot starts no extension.
  QFile(dir + "/.hidden").open(QIODevice::WriteOnly);
  EXPECT_EQ(library::uniqueDownloadTarget(dir, ".hidden"), dir + "/.hidden (2)");
  // A dangling link at the name is passed over, and its target is never created.
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path() + "/planted").constData(),
                      QFile::encodeName(dir + "/y.jpg").constData()),
            0);
  EXPECT_EQ(library::uniqueDownloadTarget(dir, "y.jpg"), dir + "/y (2).jpg");
  EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/planted"));
  // A folder that does not exist gives none.
  EXPECT_EQ(library::uniqueDownloadTarget(dir + "/missing", "z.jpg"), std::nullopt);
}

TEST(DownloadNamesTest, CopyingNeverWritesThroughALink) {
  QTemporaryDir folder;
  const QString source = folder.filePath("source");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 3 << 20 is 3,145,728 bytes, so comparing sizes afterwards would reveal a copy that stopped
  // early.
  file.write(QByteArray(3 << 20, 'v'));
  file.close();
  // This creates the empty target, which the copy then fills.
  const QString target = *library::uniqueDownloadTarget(folder.path(), "t.jpg");
  library::copyIntoDownloadTarget(source, target);
  EXPECT_EQ(QFileInfo(target).size(), 3 << 20);

  // Unlike the dangling link in the test before, this one points to an existing file, which a
  // plain open for writing would reach. Its size staying 0 shows that no byte got through.
  const QString victim = folder.filePath("victim");
  QFile(victim).open(QIODevice::WriteOnly);
  ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                      QFile::encodeName(folder.filePath("link.jpg")).constData()),
            0);
  EXPECT_THROW(library::copyIntoDownloadTarget(source, folder.filePath("link.jpg")),
               library::DownloadWriteError);
  EXPECT_EQ(QFileInfo(victim).size(), 0);
}

// Uses lstat so that a symbolic link is reported as a link; stat would describe the folder behind
// it and the directory checks would pass wrongly.
mode_t modeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
  return info.st_mode;
}

TEST(DownloadNamesTest, TheTemporaryFolderIsThisUsersOwn) {
  QTemporaryDir base;
  // The user id in the name keeps users who share one base folder apart.
  const QString own = base.path() + "/vellora_cloud-" + QString::number(::getuid());
  const QString folder = cloud::ensureDownloadTempFolder(base.path());
  EXPECT_EQ(folder, own);
  EXPECT_TRUE(S_ISDIR(modeOf(folder)));
  // The mask drops the file type bits and leaves the permissions: 0700 is access for the owner
  // alone.
  EXPECT_EQ(modeOf(folder) & 0777, 0700u);

  // Looser rights on a folder of ours are taken back.
  ::chmod(QFile::encodeName(own).constData(), 0755);
  EXPECT_EQ(cloud::ensureDownloadTempFolder(base.path()), own);
  EXPECT_EQ(modeOf(own) & 0777, 0700u);

  // A leftover keeps its name; the new file gets its own.
  const QString first = cloud::createDownloadTempFile(folder, "a.jpg");
  // The number goes in front, so the extension stays at the end.
  const QString second = cloud::createDownloadTempFile(folder, "a.jpg");
  EXPECT_EQ(first, folder + "/a.jpg");
  EXPECT_EQ(second, folder + "/2-a.jpg");
  EXPECT_EQ(modeOf(second) & 0777, 0600u);
}

TEST(DownloadNamesTest, ALinkPlantedAtTheFolderNameIsNeverFollowed) {
  QTemporaryDir base;
  QTemporaryDir planted;
  const QString own = base.path() + "/vellora_cloud-" + QString::number(::getuid());
  // The link takes the exact name the folder would have and leads to a directory that exists, so a
  // check that follows links would accept it.
  ASSERT_EQ(
      ::symlink(QFile::encodeName(planted.path()).constData(), QFile::encodeName(own).constData()),
      0);
  const QString folder = cloud::ensureDownloadTempFolder(base.path());
  EXPECT_NE(folder, own);
  // The fallback extends the usual name with a dash and a suffix, and must meet the same demands:
  // a real directory with owner-only rights.
  EXPECT_TRUE(folder.startsWith(own + "-"));
  EXPECT_TRUE(S_ISDIR(modeOf(folder)));
  EXPECT_EQ(modeOf(folder) & 0777, 0700u);
  cloud::createDownloadTempFile(folder, "a.jpg");
  EXPECT_TRUE(QDir(planted.path()).isEmpty());
  // The link is still in place, and the ownership check must refuse it although it resolves to a
  // directory of the same user.
  EXPECT_FALSE(cloud::isOwnDownloadTempFolder(own));
}

}  // namespace
}  // namespace vellora::testing
