// The key store through QtKeychain on a private session bus where no Secret Service runs: the
// refusal comes out as a named key-store failure and the session never lands in a file.

#include "app/cloud/session/secret_store.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

using namespace vellora;
using namespace vellora::cloud;
using vellora::testing::await;

namespace {

// Every regular file under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
  QStringList found;
  // Hidden is needed because settings often live in dot folders, and links are left out so the
  // search stays with regular files.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    // A file that cannot be opened is passed over without a report.
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) found.append(path);
  }
  return found;
}

TEST(KeychainSecretStoreTest, WithoutASecretServiceTheStoreRefusesByNameAndWritesNoFile) {
  // Stops before anything is written, since without the private bus the test could talk to a real
  // key store.
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      << "run under the private session bus (see CMakeLists.txt)";
  auto store = std::make_shared<KeychainSecretStore>();
  SecureSessionVault vault(store);
  AuthSession session;
  session.accessToken = QStringLiteral("keychain-test-access-token");
  session.refreshToken = QStringLiteral("keychain-test-refresh-token");
  session.accessExpiresAtMs = 1'700'000'000'000;
  session.user = {QStringLiteral("u1"), std::nullopt, std::nullopt};
  session.provider = QStringLiteral("google");

  // Stays unset if the write does not throw, and the lookup below then fails the test.
  QString name;
  try {
    await(vault.writeSession(session));
  } catch (const KeyStoreException& e) {
    name = e.name();
  }
  // Which of these names comes out depends on the backend QtKeychain picks, so any of them counts
  // as a named refusal.
  const QStringList known = {"AccessDeniedByUser", "AccessDenied", "NoBackendAvailable",
                             "NotImplemented",     "OtherError",   "CouldNotDeleteEntry"};
  EXPECT_TRUE(known.contains(name)) << "failure: " << name.toStdString();
  std::printf("key store failure: %s\n", qPrintable(name));
  // Reading must throw too; returning no session would make a refusing store look like a
  // signed-out user.
  EXPECT_THROW(await(vault.readSession()), KeyStoreException);

  for (const QString& folder : {QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"),
                                qEnvironmentVariable("XDG_DATA_HOME")}) {
    // An unset variable names no folder to search.
    if (folder.isEmpty()) continue;
    // The token text is peculiar to this test, so a match means the session was written to disk.
    // Comparing with an empty list makes a failure print the files concerned.
    EXPECT_EQ(filesHolding(folder, "keychain-test-refresh-token"), QStringList())
        << folder.toStdString();
  }
}

}  // namespace
