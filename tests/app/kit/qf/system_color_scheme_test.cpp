/*
 * Runs PortalColorScheme against a fake settings portal on a private D-Bus daemon, so the
 * desktop's own setting plays no part. The fixture registers the fake on one connection and the
 * scheme gets another, so calls and signals really cross the bus while the test turns the event
 * loop. The value tests need no bus: they check which portal values count as dark.
 */
#include "app/kit/qf/system_color_scheme.h"

#include "tests/support/async.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// A stand-in for the desktop portal's settings interface on a private bus.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  bool hasReadOne = true;
  // Unsigned, the type in which the value travels on the bus. The tests below take 1 as dark, and
  // 0 and 2 as light.
  uint scheme = 0;

 public slots:
  QDBusVariant ReadOne(const QString& ns, const QString& key) {
    if (!hasReadOne) {
      // The error is itself the reply, so the empty value returned afterwards is not sent.
      sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne"));
      return {};
    }
    return answer(ns, key);
  }
  // The older method wraps the value in a second variant.
  QDBusVariant Read(const QString& ns, const QString& key) {
    return QDBusVariant(QVariant::fromValue(answer(ns, key)));
  }

 signals:
  void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  QDBusVariant answer(const QString& ns, const QString& key) {
    if (ns != "org.freedesktop.appearance" || key != "color-scheme") {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), key);
      return {};
    }
    return QDBusVariant(scheme);
  }
};

class PortalColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without forking, the daemon stays the child that QProcess started, so TearDown can kill it.
    // It prints its address on standard output, which is read below.
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(daemon_.waitForStarted(10'000));
    ASSERT_TRUE(daemon_.waitForReadyRead(10'000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
    QDBusConnection service = QDBusConnection::connectToBus(address_, "portal");
    ASSERT_TRUE(service.isConnected());
    // Exporting the signals is what passes an emitted SettingChanged on to the bus.
    ASSERT_TRUE(service.registerObject(
        "/org/freedesktop/portal/desktop", &portal_,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(service.registerService("org.freedesktop.portal.Desktop"));
  }

  // Qt keeps connections by name for the whole process. Both names are released here, or the next
  // test would get the old connection to a dead daemon.
  void TearDown() override {
    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("portal");
    daemon_.kill();
    daemon_.waitForFinished();
  }

  QDBusConnection client() { return QDBusConnection::connectToBus(address_, "client"); }

  QProcess daemon_;
  QString address_;
  FakePortal portal_;
};

TEST_F(PortalColorSchemeTest, ReadsTheSchemeAndFollowsChanges) {
  portal_.scheme = 1;
  PortalColorScheme scheme(client(), nullptr);
  // Attached after construction and still in time for the first change, as the count of 2 below
  // shows.
  QSignalSpy changed(&scheme, &SystemColorScheme::changed);
  ASSERT_TRUE(
      vellora::testing::spinUntil([&] { return scheme.brightness() == QfBrightness::dark; }, 5000));

  emit portal_.SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(2u));
  ASSERT_TRUE(vellora::testing::spinUntil(
      [&] { return scheme.brightness() == QfBrightness::light; }, 5000));
  // Other settings are not ours.
  emit portal_.SettingChanged("org.freedesktop.appearance", "accent-color", QDBusVariant(1u));
  // Nothing should happen, so there is no condition to wait for; the loop just runs long enough
  // for the signal to arrive.
  vellora::testing::spin(100);
  EXPECT_EQ(scheme.brightness(), QfBrightness::light);
  // One change from the initial light to dark on the first read, one back to light on the signal.
  // The accent colour adds none.
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(PortalColorSchemeTest, FallsBackToTheOlderReadMethod) {
  portal_.hasReadOne = false;
  portal_.scheme = 1;
  PortalColorScheme scheme(client(), nullptr);
  EXPECT_TRUE(
      vellora::testing::spinUntil([&] { return scheme.brightness() == QfBrightness::dark; }, 5000));
}

TEST(PortalColorSchemeValueTest, OnlyPreferDarkIsDark) {
  EXPECT_EQ(brightnessFromPortalValue(QVariant(1u)), QfBrightness::dark);
  // The older Read method gives a variant within a variant, which has to be unwrapped first.
  EXPECT_EQ(brightnessFromPortalValue(QVariant::fromValue(QDBusVariant(1u))), QfBrightness::dark);
  EXPECT_EQ(brightnessFromPortalValue(QVariant(0u)), QfBrightness::light);
  EXPECT_EQ(brightnessFromPortalValue(QVariant(2u)), QfBrightness::light);
  EXPECT_EQ(brightnessFromPortalValue(QVariant(QStringLiteral("dark"))), QfBrightness::light);
  EXPECT_EQ(brightnessFromPortalValue(QVariant()), QfBrightness::light);
}

TEST(PortalColorSchemeValueTest, WithoutABusItStaysLight) {
  // Nothing listens at this address, so the scheme gets a connection that never opened and must
  // keep its initial value.
  PortalColorScheme scheme(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                         QStringLiteral("nobus")),
                           nullptr);
  vellora::testing::spin(50);
  EXPECT_EQ(scheme.brightness(), QfBrightness::light);
}

}  // namespace

#include "system_color_scheme_test.moc"
