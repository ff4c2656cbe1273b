#include "app/l10n/app/app_localizations.h"
#include "app/library/directory_walk.h"
#include "app/library/scan_changes.h"
#include "app/library/unavailable_root_notice.h"
#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

using vellora::library::FolderItem;
using vellora::library::LibraryRoot;
using vellora::library::LibraryService;
using vellora::library::RootUnavailableReason;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::LibraryRigOptions;
using vellora::testing::spinUntil;

namespace {

constexpr char kPrivateMounts[] = "VELLORA_PRIVATE_MOUNTS";

// Runs the current test again in a child process of its own mount namespace, whose mounts
// never reach the rest of the system. Answers the reason when it cannot.
QString runInPrivateMountNamespace() {
  if (::geteuid() != 0) return QStringLiteral("mounting needs root");
  const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
  if (unshare.isEmpty()) return QStringLiteral("no unshare(1) on this system");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kPrivateMounts), QStringLiteral("1"));
  // Its own sandbox: a test binary clears its sandbox when it starts.
  env.insert(QStringLiteral("VELLORA_TEST_SANDBOX"),
             env.value(QStringLiteral("VELLORA_TEST_SANDBOX"), QDir::tempPath() + "/unmount") +
                 "-private");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(unshare, {"-m", "--propagation", "private", QCoreApplication::applicationFilePath(),
                        QStringLiteral("--gtest_filter=%1.%2")
                            .arg(QString::fromLatin1(info->test_suite_name()),
                                 QString::fromLatin1(info->name()))});
  if (!child.waitForStarted(10'000)) return QStringLiteral("unshare(1) did not start");
  const bool ended = child.waitForFinished(180'000);
  if (!ended) child.kill();
  const QByteArray output = child.readAll();
  if (output.contains("Operation not permitted") && child.exitCode() != 0) {
    return QStringLiteral("no private mount namespace allowed here");
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  return QString();
}

void writeJpeg(const QString& path, int shade) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(16 + shade, 12, QImage::Format_RGB32);
  image.fill(QColor(shade * 9, 80, 160));
  ASSERT_TRUE(image.save(path, "JPEG"));
}

// A library over one root, its whole walks counted.
struct MountedLibrary {
  MountedLibrary()
      : rig(LibraryRigOptions{
            .walk = [this](QString rootPath, std::optional<QStringList> subpaths) {
              ++walks;
              return vellora::library::walkRootInBackground(rootPath, subpaths);
            }}) {}

  // Moves manual time on (the 20 s check, debounces) while real time lets walks and probes
  // end, until `done` holds and no library action is queued.
  bool settle(const std::function<bool()>& done) {
    return spinUntil(
        [&] {
          rig.manualTimers.advanceMs(100);
          return rig.service->pendingActions() == 0 && done();
        },
        60'000);
  }
  LibraryRoot root() { return rig.roots.currentRoots().front(); }
  QMap<QString, FolderItem> rows() {
    QMap<QString, FolderItem> byPath;
    for (FolderItem& item : await(vellora::library::queryFolderItems(rig.libraryDb, root().id))) {
      byPath.insert(item.relPath, item);
    }
    return byPath;
  }

  std::atomic<int> walks = 0;
  LibraryRig rig;
};

// The rows as they were, every one of them present (not missing).
void expectSameRows(const QMap<QString, FolderItem>& now, const QMap<QString, FolderItem>& before) {
  ASSERT_EQ(now.size(), before.size());
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    EXPECT_EQ(now.value(it.key()).id, it->id) << it.key().toStdString();
    EXPECT_FALSE(now.value(it.key()).missingSince.has_value()) << it.key().toStdString();
  }
}

}  // namespace

// A root on a volume (here a bind mount) that is unmounted, while the app runs and before it
// starts: the folder left at its path is an empty mount point, so the root is unavailable
// with its notice, and no scan (the user's rescan included) marks or deletes a row. Once the
// volume is back, the 20 s check finds it and reads it again: all 26 items keep their ids.
TEST(RootUnmount, AnUnmountedVolumeKeepsEveryRowAndIdUntilItIsBack) {
  if (!qEnvironmentVariableIsSet(kPrivateMounts)) {
    const QString reason = runInPrivateMountNamespace();
    if (!reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
    return;
  }
  QTemporaryDir base;
  // The volume's folder and its mount point lie apart, as a disk's would.
  const QString volume = base.path() + "/disk/Photos";
  const QString mountPoint = base.path() + "/media/Photos";
  ASSERT_TRUE(QDir().mkpath(mountPoint));
  for (int i = 0; i < 26; ++i) {
    writeJpeg(volume + QStringLiteral("/%1/IMG_%2.jpg").arg(i < 13 ? "2023" : "2024").arg(i), i);
  }
  const QByteArray source = QFile::encodeName(volume);
  const QByteArray target = QFile::encodeName(mountPoint);
  const auto mount = [&] {
    ASSERT_EQ(::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
  };
  const auto unmount = [&] {
    ASSERT_EQ(::umount2(target.constData(), 0), 0) << std::strerror(errno);
  };
  mount();
  // Whatever the test ends on, the mount point is let go before the folder is removed, or the
  // busy mount point would stay behind in the temporary folder.
  const struct Unmounted {
    QByteArray path;
    ~Unmounted() { ::umount2(path.constData(), MNT_DETACH); }
  } unmountedAtEnd{target};

  MountedLibrary lib;
  const LibraryRoot added = *await(lib.rig.roots.addRoot(mountPoint)).root;
  await(lib.rig.service->start());
  ASSERT_TRUE(lib.settle([&] { return lib.walks >= 1; }));
  const QMap<QString, FolderItem> before = lib.rows();
  ASSERT_EQ(before.size(), 26);

  // Unmounted while the app runs: the next check makes the root unavailable.
  unmount();
  ASSERT_TRUE(lib.settle([&] { return !lib.root().available; }));
  EXPECT_EQ(lib.root().unavailableReason, RootUnavailableReason::missing);
  EXPECT_EQ(lib.root().bookmark, added.bookmark);  // not made again for the mount point
  EXPECT_EQ(lib.rig.service->scanProgress().value().unavailableRoots, QStringList{"Photos"});
  const auto english = vellora::l10n::lookupAppLocalizations(vellora::l10n::LocaleId{"en", {}, {}});
  const auto notice = unavailableRootNotice(*english, lib.rig.roots.currentRoots(), {});
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->key, added.id + "|RootUnavailableReason.missing");
  // A sweep meanwhile (the user's rescan) leaves the root alone.
  lib.rig.manualTimers.advanceMs(1'000);
  await(lib.rig.service->rescan());
  expectSameRows(lib.rows(), before);

  // Mounted again: found by the next check and read again.
  mount();
  int walks = lib.walks;
  ASSERT_TRUE(lib.settle([&] { return lib.root().available && lib.walks > walks; }));
  expectSameRows(lib.rows(), before);

  // Unmounted before the app starts: a new service over the same library.
  unmount();
  lib.rig.service = std::make_unique<LibraryService>(
      lib.rig.libraryDb, lib.rig.roots, lib.rig.bookmarks, *lib.rig.scanner,
      vellora::testing::noFolderWatchers(), *lib.rig.queue, lib.rig.locator, lib.rig.timers,
      lib.rig.downloads, lib.rig.departures);
  await(lib.rig.service->start());
  ASSERT_TRUE(lib.settle([] { return true; }));
  EXPECT_FALSE(lib.root().available);
  expectSameRows(lib.rows(), before);

  mount();
  walks = lib.walks;
  ASSERT_TRUE(lib.settle([&] { return lib.root().available && lib.walks > walks; }));
  expectSameRows(lib.rows(), before);
}
