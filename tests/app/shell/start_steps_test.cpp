/*
 * Exercises steps of the app's start: reading the computer name, registering the plug-in halves,
 * listing licences and loading libmpv. Where a step fails, the tests expect one exact log line and
 * a start that carries on without the missing part. The computer name and the libmpv attempt are
 * remembered for the whole process, so the order of calls matters. The name can be forgotten
 * between tests, while the libmpv result stays.
 */
#include "app/kit/qf/font_family.h"
#include "app/shell/app_plugins.h"
#include "app/shell/computer_name.h"
#include "app/shell/licence_registry.h"
#include "app/shell/video_backend.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace vellora::shell {
namespace {

// A type of its own, because the log line ends with the name of the exception's type and not with
// its message.
class DeviceInfoUnavailable : public std::runtime_error {
 public:
  DeviceInfoUnavailable() : std::runtime_error("no device information") {}
};

TEST(ComputerNameTest, AnUnreadableNameIsLoggedOnceAndReadsAsNoneForTheRestOfTheProcess) {
  // Clears a result that an earlier test in the same process may have left, which would keep the
  // failing reader from being asked.
  forgetComputerName();
  testing::LogCapture log;
  int asked = 0;
  const auto failing = [&]() -> QString {
    ++asked;
    throw DeviceInfoUnavailable();
  };
  EXPECT_EQ(testing::await(readComputerName(failing)), std::nullopt);
  // This reader would succeed, yet the answer is still none: the earlier failure is remembered and
  // the new reader is not consulted.
  EXPECT_EQ(testing::await(readComputerName([] { return QStringLiteral("atelier"); })),
            std::nullopt);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(log.lines, QStringList{"aparelho: falha ao ler o nome do computador: "
                                   "DeviceInfoUnavailable"});

  forgetComputerName();
  // After forgetting, the reader is consulted again, so the lasting failure came from the
  // remembered result.
  EXPECT_EQ(testing::await(readComputerName([] { return QStringLiteral("atelier"); })),
            QStringLiteral("atelier"));
  // Leaves no remembered "atelier" behind for tests that run later in this process.
  forgetComputerName();
}

class HalfRefused : public std::runtime_error {
 public:
  HalfRefused() : std::runtime_error("refused") {}
};

TEST(AppPluginHalvesTest, TheSevenHalvesRegisterInOrderAndOneThatThrowsStopsNoOther) {
  QStringList names;
  // Only the names are taken from the real halves. Their register functions are not run, and fakes
  // with the same names take their place below.
  for (const AppPluginHalf& half : appPluginHalves()) names << half.name;
  EXPECT_EQ(names, (QStringList{"file_selector", "google_sign_in", "local_auth", "path_provider",
                                "shared_preferences", "url_launcher", "wake_lock"}));

  QStringList ran;
  std::vector<AppPluginHalf> halves;
  for (const QString& name : names) {
    // The name is copied into the closure while the list is captured by reference, so the list has
    // to outlive the registration call. Recording comes before the throw, so a half that fails
    // still shows as tried.
    halves.push_back({name, [&ran, name] {
                        ran << name;
                        if (name == "local_auth") throw HalfRefused();
                      }});
  }
  testing::LogCapture log;
  const QStringList registered = registerAppPluginHalves(halves);
  EXPECT_EQ(ran, names);
  QStringList expected = names;
  expected.removeAll("local_auth");
  // The result lists only the halves that succeeded, so it lacks local_auth although the list of
  // those run contains it.
  EXPECT_EQ(registered, expected);
  EXPECT_EQ(log.lines, QStringList{"main: o plug-in local_auth não registrou: HalfRefused"});
}

TEST(LicenceRegistryTest, EntriesKeepTheirOrderAndReadTheirTextsOnlyWhenListed) {
  QTemporaryDir assets;
  LicenceRegistry registry;
  // The folder is still empty at this point, so registering must not need the licence files to
  // exist.
  registerAppLicences(registry, assets.path());
  ASSERT_EQ(registry.entries().size(), 4u);
  EXPECT_EQ(registry.entries()[0].packages, QStringList{"Noto Sans"});
  EXPECT_EQ(registry.entries()[1].packages, QStringList{"IBM Plex Sans"});
  EXPECT_EQ(registry.entries()[2].packages, QStringList{"Manrope"});
  EXPECT_EQ(registry.entries()[3].packages, (QStringList{"libmpv", "FFmpeg"}));

  // Written after registration: the entry reads what is there when it is listed.
  QDir(assets.path()).mkpath("licenses");
  QFile text(assets.filePath("licenses/libmpv.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("notice");
  text.close();
  EXPECT_EQ(registry.entries()[3].readText(), "notice");
  // No file was written for this entry, and a missing text reads as empty instead of throwing.
  EXPECT_EQ(registry.entries()[0].readText(), "");
}

TEST(LicenceRegistryTest, TheBuildPlacesEveryLicenceTextTheEntriesRead) {
  LicenceRegistry registry;
  registerAppLicences(registry, kit::kitAssetDir());
  for (const auto& entry : registry.entries()) {
    // Leaving out the first letter matches both "License" and "license". A missing file reads as
    // empty text and so fails here as well.
    EXPECT_TRUE(entry.readText().contains("icense")) << entry.packages.join(",").toStdString();
  }
}

// The process tries libmpv once: this test owns the process's one attempt.
TEST(VideoBackendTest, ALibmpvThatDoesNotLoadIsLoggedOnceAndLeavesVideoOff) {
  QTemporaryDir dir;
  // The file exists but is no shared library, so the failure tested is one of loading and not of
  // finding the file.
  QFile fake(dir.filePath("libmpv.so.2"));
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("not a library");
  fake.close();
  // Has to be set before the first initVideoBackend call, since the process makes a single
  // attempt.
  qputenv("VELLORA_LIBMPV", fake.fileName().toUtf8());
  testing::LogCapture log;
  initVideoBackend();
  EXPECT_FALSE(videoBackendReady());  // loading on a pool thread
  EXPECT_FALSE(testing::await(videoBackendLoaded()));
  // A second call makes no new attempt: the answer stays false and the log still holds one line.
  initVideoBackend();
  EXPECT_FALSE(testing::await(videoBackendLoaded()));
  EXPECT_FALSE(videoBackendReady());
  EXPECT_EQ(log.lines, QStringList{"vídeo: o libmpv não abriu: LibmpvNotLoaded"});
  qunsetenv("VELLORA_LIBMPV");
}

}  // namespace
}  // namespace vellora::shell
