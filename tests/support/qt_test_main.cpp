#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

// Every test binary gets a QApplication and, when the build gave it a sandbox folder, its
// own HOME and XDG folders there, so no test touches the developer's real data.
int main(int argc, char** argv) {
  const QByteArray sandbox = qgetenv("VELLORA_TEST_SANDBOX");
  if (!sandbox.isEmpty()) {
    QDir(QString::fromLocal8Bit(sandbox)).removeRecursively();
    for (const char* sub : {"home", "data", "cache", "config", "runtime"}) {
      QDir().mkpath(QString::fromLocal8Bit(sandbox) + "/" + sub);
    }
    qputenv("HOME", sandbox + "/home");
    qputenv("XDG_DATA_HOME", sandbox + "/data");
    qputenv("XDG_CACHE_HOME", sandbox + "/cache");
    qputenv("XDG_CONFIG_HOME", sandbox + "/config");
    qputenv("XDG_RUNTIME_DIR", sandbox + "/runtime");
    QFile::setPermissions(QString::fromLocal8Bit(sandbox + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellora"));
  QApplication::setOrganizationDomain(QStringLiteral("harlowick.com"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
