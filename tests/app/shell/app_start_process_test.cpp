// The real Vellora executable, started headless in temporary home and XDG folders with the
// start-up traced, closing itself once its library is idle.

#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace vellora::shell {
namespace {

// What one run left behind, split by line prefix out of the process's standard error. The trace
// and the other output share that stream, so a step is told from a log line by its text alone.
struct VelloraRun {
  int exitCode = -1;
  QStringList trace;
  QStringList stderrLines;
  QString video;  // how the libmpv load ended; it runs beside the other steps
};

// Each test gets its own sandbox, while the data folder comes from the test, which can fill it
// before the start.
class AppStartProcessTest : public ::testing::Test {
 protected:
  // Runs Vellora with HOME and the XDG folders in `sandbox`, XDG_DATA_HOME in `dataHome`.
  VelloraRun runVellora(const QString& dataHome, const QProcessEnvironment& extra = {}) {
    // The caller's environment is the base, so settings such as library paths still reach the
    // process; the inserts below replace the values that would lead to the user's own folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"home", "cache", "config"}) QDir(sandbox.path()).mkpath(sub);
    env.insert("HOME", sandbox.filePath("home"));
    env.insert("XDG_CACHE_HOME", sandbox.filePath("cache"));
    env.insert("XDG_CONFIG_HOME", sandbox.filePath("config"));
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELLORA_APP_TRACE", "1");
    env.insert("VELLORA_APP_CLOSE_WHEN_IDLE", "1");
    // Applied last, so a test's value wins over the defaults set above.
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QDir(qEnvironmentVariable("VELLORA_BIN_DIR")).filePath("Vellora"), {});
    EXPECT_TRUE(process.waitForStarted(10'000));
    const bool finished = process.waitForFinished(90'000);
    if (!finished) process.kill();
    EXPECT_TRUE(finished) << "Vellora did not close itself once its library was idle";
    VelloraRun run;
    // A crash has no exit code to report, so it is given as -1 and can't pass for the 0 the tests
    // expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split('\n')) {
      // Tested before the general prefix, which these lines also match. Both cuts drop the 11
      // characters of "trace: app ", so "trace: app video ready" leaves "video ready" here and
      // stays out of the ordered trace.
      if (line.startsWith("trace: app video ")) {
        run.video = line.mid(11);
      } else if (line.startsWith("trace: app ")) {
        run.trace << line.mid(11);
      } else if (!line.isEmpty()) {
        run.stderrLines << line;
      }
    }
    return run;
  }

  QTemporaryDir sandbox;
};

// Matched text for text: seven plugins, then fourteen numbered steps. Noto Sans stands at step 10
// because the tests that use this list write no font preference.
const QStringList kSteps{"plugin file_selector",
                         "plugin google_sign_in",
                         "plugin local_auth",
                         "plugin path_provider",
                         "plugin shared_preferences",
                         "plugin url_launcher",
                         "plugin wake_lock",
                         "1 binding",
                         "2 folders",
                         "3 computer name",
                         "4 registrations 118",
                         "5 fonts",
                         "6 licences",
                         "7 video",
                         "8 date formats",
                         "9 settings",
                         "10 font weights Noto Sans",
                         "11 image cache",
                         "12 window layout",
                         "13 main window",
                         "14 root"};

// The steps up to the root in order; then the root's first frame and the library prepared
// behind it (its splash ended by the first page), in whichever order they come, and the
// library idle last.
void expectSteps(const VelloraRun& run) {
  EXPECT_EQ(run.trace.mid(0, kSteps.size()), kSteps) << run.stderrLines.join('\n').toStdString();
  QStringList after = run.trace.mid(kSteps.size());
  // value() gives an empty string for index -1, so a run that stopped before the root fails here
  // instead of reading past an empty list.
  EXPECT_EQ(after.value(after.size() - 1), "library idle 0 items")
      << after.join('\n').toStdString();
  // The last line is checked by now, so sorting gives up just the order that may vary. The full
  // comparison also fails on a line that is extra or comes twice.
  after.sort();
  EXPECT_EQ(after, QStringList({"first frame", "library idle 0 items", "library ready",
                                "splash first page"}));
}

TEST_F(AppStartProcessTest, StartsThroughItsStepsInOrderAndPreparesTheLibraryBehindTheRoot) {
  QTemporaryDir data;
  const VelloraRun run = runVellora(data.path());
  EXPECT_EQ(run.exitCode, 0) << run.stderrLines.join('\n').toStdString();
  expectSteps(run);
  EXPECT_EQ(run.video, "video ready");
}

TEST_F(AppStartProcessTest, WithoutLibmpvItStartsWithoutVideoAfterOneLogLine) {
  QTemporaryDir data;
  // The file exists but holds plain text, so the dynamic loader refuses it; the run meets a failed
  // load rather than an absent path.
  QFile broken(sandbox.filePath("libmpv.so.2"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a library");
  broken.close();
  QProcessEnvironment env;
  env.insert("VELLORA_LIBMPV", broken.fileName());
  const VelloraRun run = runVellora(data.path(), env);
  EXPECT_EQ(run.exitCode, 0);
  expectSteps(run);
  EXPECT_EQ(run.video, "video unavailable");
  // Keeps the lines that contain "libmpv", so unrelated output doesn't matter but a second report
  // of the failure would.
  EXPECT_EQ(run.stderrLines.filter("libmpv"),
            QStringList{"vídeo: o libmpv não abriu: LibmpvNotLoaded"});
}

TEST_F(AppStartProcessTest, TheChosenFamilysWeightsAreLoadedBeforeTheFirstFrame) {
  QTemporaryDir data;
  QDir(data.path()).mkpath("Vellora");
  QFile preferences(data.filePath("Vellora/preferences.json"));
  ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
  preferences.write(R"({"font_family": "manrope"})");
  preferences.close();
  const VelloraRun run = runVellora(data.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(run.trace.indexOf("10 font weights Manrope"), run.trace.indexOf("first frame"))
      << run.trace.join('\n').toStdString();
  // indexOf gives -1 for a step that never came, and -1 is below any position, so the comparison
  // above would pass without this one.
  EXPECT_GE(run.trace.indexOf("10 font weights Manrope"), 0);
}

TEST_F(AppStartProcessTest, ALibraryAlreadyInTheDatabaseIsIndexedOnStart) {
  testing::LibraryRig rig;
  QTemporaryDir photos;
  for (int i = 0; i < 3; ++i) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 100, 200, 200));
    ASSERT_TRUE(image.save(photos.filePath(QStringLiteral("photo-%1.jpg").arg(i)), "JPEG"));
  }
  const library::AddRootResult added = testing::await(rig.roots.addRoot(photos.path()));
  ASSERT_EQ(added.kind, library::AddRootResult::Kind::added);

  // The rig's home becomes XDG_DATA_HOME, so the process opens the database in which the rig has
  // just recorded the folder.
  const VelloraRun run = runVellora(rig.home.path());
  EXPECT_EQ(run.exitCode, 0) << run.stderrLines.join('\n').toStdString();
  EXPECT_TRUE(run.trace.contains("library idle 3 items")) << run.trace.join('\n').toStdString();
  database::testing::RawSqlite db(rig.home.appData() + "/library.sqlite");
  EXPECT_EQ(db.one("SELECT COUNT(*) FROM library_item_model"), "3");
}

}  // namespace
}  // namespace vellora::shell
