/*
 * Checks the channel's "reveal" call on a private D-Bus session bus: a file manager there receives
 * the paths as file URIs, without one each parent folder is opened once, and an empty list gives
 * false. The suite starts the daemon, then each test sends the call through a MethodChannel to a
 * MediaChannel whose openFolder only records the URL. Effects may come after the reply, so the
 * tests spin the event loop before they look at what was recorded.
 */
#include "engine/method_channel.h"
#include "host/media_channel.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace vellora::engine;
using vellora::host::MediaChannel;
using vellora::host::media::MediaServices;
using vellora::testing::await;
using vellora::testing::spin;
using vellora::testing::spinUntil;

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QList<QStringList> shown;
 public slots:
  // The slot's name and argument types form the D-Bus signature, a string array and a string,
  // which a call must match to arrive here.
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown.append(uris);
  }
};

namespace {

QProcess* g_bus = nullptr;
// Stays empty if the daemon is missing or fails to start, and SetUp then skips each test.
QString g_address;

class RevealTest : public ::testing::Test {
 protected:
  // One private bus for the whole binary, set up before anything opens the session bus.
  // Its configuration names no service folders, so nothing is activated on demand.
  static void SetUpTestSuite() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    const QString config = runtime + QStringLiteral("/reveal-bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QStringLiteral(
                   "<busconfig><type>session</type>"
                   "<listen>unix:path=%1/reveal-bus</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>")
                   .arg(runtime)
                   .toUtf8());
    file.close();
    g_bus = new QProcess();
    // Without forking, the daemon stays the direct child that teardown terminates. It prints its
    // address to stdout, where readLine picks it up.
    g_bus->start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    if (!g_bus->waitForReadyRead(10000)) return;
    g_address = QString::fromLatin1(g_bus->readLine()).trimmed();
    // Must precede the first sessionBus() call, because Qt connects once and keeps that
    // connection.
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_address.toLatin1());
  }
  static void TearDownTestSuite() {
    if (!g_bus) return;
    g_bus->terminate();
    g_bus->waitForFinished(5000);
    delete g_bus;
    g_bus = nullptr;
  }

  void SetUp() override {
    if (g_address.isEmpty()) GTEST_SKIP() << "needs dbus-daemon for a private session bus";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    MediaServices services;
    services.openFolder = [this](const QUrl& folder) { opened.append(folder); };
    media = std::make_unique<MediaChannel>(services);
    channel.setMethodCallHandler(
        [this](const MethodCall& call, MethodResult result) { media->handle(call, result); });
  }

  MethodReply reveal(const QVariant& paths) {
    return await(channel.invokeMethod(QStringLiteral("reveal"), QVariantMap{{"paths", paths}}));
  }

  QList<QUrl> opened;
  ChannelRegistry registry;
  // Declared after the registry whose address it takes, so it is also destroyed before it.
  MethodChannel channel{QStringLiteral("vellora/media"), &registry};
  std::unique_ptr<MediaChannel> media;
};

TEST_F(RevealTest, FileManagerShowsTheItems) {
  QDBusConnection fmBus = QDBusConnection::connectToBus(g_address, QStringLiteral("file-manager"));
  ASSERT_TRUE(fmBus.isConnected());
  FakeFileManager fileManager;
  // The object is exported before the name is claimed, so whoever sees the name finds the object.
  ASSERT_TRUE(fmBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                   QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(fmBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

  EXPECT_EQ(reveal(QVariantList{"/photos/a b.jpg", "/no/such/c.mov"}), MethodReply::success(true));
  ASSERT_TRUE(spinUntil([&] { return !fileManager.shown.isEmpty(); }));
  EXPECT_EQ(fileManager.shown.first(),
            (QStringList{"file:///photos/a%20b.jpg", "file:///no/such/c.mov"}));
  // Leaves time for a wrongly opened folder to show up before the list is checked.
  spin(200);
  EXPECT_TRUE(opened.isEmpty());

  // The bus outlives this test, so a name left behind would give the next tests a file manager.
  fmBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST_F(RevealTest, WithoutFileManagerOpensEachFolderOnce) {
  EXPECT_EQ(reveal(QVariantList{"/photos/a.jpg", "/photos/b.jpg", "/videos/c.mov"}),
            MethodReply::success(true));
  ASSERT_TRUE(spinUntil([&] { return opened.size() >= 2; }));
  // Three paths lie in two folders; the extra wait would catch a third, repeated opening.
  spin(100);
  EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile("/photos"), QUrl::fromLocalFile("/videos")}));
}

TEST_F(RevealTest, NothingToShow) {
  EXPECT_EQ(reveal(QVariantList()), MethodReply::success(false));
  spin(200);
  EXPECT_TRUE(opened.isEmpty());
}

}  // namespace

#include "reveal_test.moc"
