/*
 * Starts the built Vellora program as a child process and judges it from outside, by how it exits
 * and what it writes to standard error. runHost prepares the environment, waits for the end and
 * picks the trace lines out of the error text. The tests then compare that trace with an exact
 * start order, or expect a message and a failing exit code for a bad app library. VELLORA_BIN_DIR
 * has to name the directory that holds the program.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString binDir() {
  return qEnvironmentVariable("VELLORA_BIN_DIR");
}

// exitCode means something only when status is NormalExit, so the tests check both. stderrText
// keeps the whole output, trace lines included, for failure messages.
struct HostRun {
  int exitCode;
  QProcess::ExitStatus status;
  QStringList trace;
  QString stderrText;
};

HostRun runHost(const QProcessEnvironment& extra) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELLORA_HOST_TRACE", "1");
  env.insert("VELLORA_HOST_CLOSE_AFTER_START", "1");
  // Inserted last, so a test's value wins over the inherited environment and over the defaults
  // above.
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  process.setProcessEnvironment(env);
  process.start(QDir(binDir()).filePath("Vellora"), {});
  EXPECT_TRUE(process.waitForStarted(10000));
  const bool finished = process.waitForFinished(60000);
  if (!finished) process.kill();
  EXPECT_TRUE(finished) << "the host did not end after its window closed";
  const QString err = QString::fromUtf8(process.readAllStandardError());
  QStringList trace;
  for (const QString& line : err.split('\n')) {
    // The prefix is seven characters long, so "trace: loaded" is stored as "loaded".
    if (line.startsWith("trace: ")) trace.append(line.mid(7));
  }
  return {process.exitCode(), process.exitStatus(), trace, err};
}

TEST(HostProcessTest, RegistersPluginsThenOpensChannelsThenRunsTheAppAndEndsWithItsWindow) {
  const HostRun run = runHost({});
  EXPECT_EQ(run.status, QProcess::NormalExit) << run.stderrText.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();

  // The lists are compared whole: a missing, additional or reordered line fails the test, so a new
  // plugin or channel needs its entry here at the right place.
  const QStringList expected{"plugin connectivity",
                             "plugin drag_and_drop",
                             "plugin device_info",
                             "plugin file_selector",
                             "plugin secure_storage",
                             "plugin google_sign_in",
                             "plugin local_auth",
                             "plugin media_player_libs",
                             "plugin media_player_video",
                             "plugin package_info",
                             "plugin pasteboard",
                             "plugin shared_preferences",
                             "plugin apple_sign_in",
                             "plugin url_launcher",
                             "plugin wake_lock",
                             "channel vellora/appearance",
                             "channel vellora/bookmarks",
                             "channel vellora/media",
                             "channel vellora/backup",
                             "loaded",
                             "app started 0"};
  EXPECT_EQ(run.trace, expected) << run.stderrText.toStdString();
}

TEST(HostProcessTest, MissingOrBrokenAppLibraryEndsWithAClearMessage) {
  QTemporaryDir dir;
  const QString broken = dir.filePath("libApp.so");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not an ELF file");
  // Closing flushes the buffered text to disk before the child process opens the file.
  file.close();
  for (const QString& path : {dir.filePath("absent/libApp.so"), broken}) {
    QProcessEnvironment env;
    env.insert("VELLORA_APP_LIBRARY", path);
    const HostRun run = runHost(env);
    // A crash by signal would also give a failing run; NormalExit tells a deliberate refusal from
    // that.
    EXPECT_EQ(run.status, QProcess::NormalExit) << path.toStdString();
    EXPECT_NE(run.exitCode, 0) << path.toStdString();
    EXPECT_TRUE(run.stderrText.contains("Vellora cannot start.")) << run.stderrText.toStdString();
    EXPECT_TRUE(run.stderrText.contains(path)) << run.stderrText.toStdString();
  }
}

}  // namespace
