// The key-store vault over an in-memory store, and the file vault of builds with tests.

#include "app/cloud/session/device_id.h"
#include "app/cloud/session/file_session_vault.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vellora;
using namespace vellora::cloud;
using vellora::testing::await;
using vellora::testing::MemorySecretStore;

namespace {

// One optional user member is set and the other absent, so a round trip covers both forms.
AuthSession vaultSession() {
  AuthSession session;
  session.accessToken = QStringLiteral("access-secret");
  session.accessExpiresAtMs = 1'700'000'000'000;
  session.refreshToken = QStringLiteral("refresh-secret");
  session.user = {QStringLiteral("u1"), QStringLiteral("Ana"), std::nullopt};
  session.provider = QStringLiteral("google");
  return session;
}

class SecureSessionVaultTest : public ::testing::Test {
 protected:
  // The test shares the store with the vault, so it can inspect or alter entries behind the
  // vault's back. It is declared first because the vault's initializer uses it.
  std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
  SecureSessionVault vault{store};
};

TEST_F(SecureSessionVaultTest, WriteDeletesThenWritesAndReadsBack) {
  await(vault.writeSession(vaultSession()));
  // The remove has to come before the write: if the write then fails, the earlier session is
  // already gone and cannot be mistaken for the current one.
  EXPECT_EQ(store->ops,
            QStringList({"remove tessaran_sync.session", "write tessaran_sync.session"}));
  EXPECT_EQ(await(vault.readSession()), vaultSession());
  await(vault.deleteSession());
  EXPECT_FALSE(store->entries.contains("tessaran_sync.session"));
  EXPECT_EQ(await(vault.readSession()), std::nullopt);
}

TEST_F(SecureSessionVaultTest, AnUnreadableSessionIsDeletedAndReadsAsNone) {
  // Three ways to be unreadable: no JSON at all, JSON that is not an object, and an object whose
  // expiry is a text.
  for (const char* stored : {"not json", "[1]",
                             R"({"access_token":"a","access_expires_at":"5","refresh_token":"r",)"
                             R"("provider":"google","user":{"id":"u"}})"}) {
    SCOPED_TRACE(stored);
    store->entries.insert("tessaran_sync.session", stored);
    EXPECT_EQ(await(vault.readSession()), std::nullopt);
    // Reading also cleans up, so the next read does not meet the same broken entry.
    EXPECT_FALSE(store->entries.contains("tessaran_sync.session"));
  }
}

TEST_F(SecureSessionVaultTest, AFailedWriteLeavesNoSessionAndIsRaised) {
  // This first write succeeds on purpose. Without an older entry in the store, the check at the
  // end could not show that a failed write removes it.
  await(vault.writeSession(vaultSession()));
  store->refuseWrites = true;
  try {
    await(vault.writeSession(vaultSession()));
    FAIL() << "no failure";
  } catch (const KeyStoreException& e) {
    EXPECT_EQ(e.name(), "AccessDenied");
  }
  EXPECT_FALSE(store->entries.contains("tessaran_sync.session"));
}

TEST_F(SecureSessionVaultTest, ARefusedReadIsRaisedNotTakenForNoSession) {
  store->entries.insert("tessaran_sync.session", kit::encodeJson(vaultSession().toJson()));
  // A refusal says nothing about what is stored, unlike text that was read and could not be
  // parsed. The vault must therefore raise it and leave the entry alone; treating it as no session
  // would lose a valid sign-in.
  store->refusal = QStringLiteral("NoBackendAvailable");
  EXPECT_THROW(await(vault.readSession()), KeyStoreException);
  store->refusal.reset();
  EXPECT_TRUE(store->entries.contains("tessaran_sync.session"));
}

TEST_F(SecureSessionVaultTest, DeviceIdIsMadeOnceAndAnInvalidOneReplaced) {
  const QString first = await(vault.deviceId());
  EXPECT_TRUE(isValidDeviceId(first));
  EXPECT_EQ(await(vault.deviceId()), first);
  // Upper-case letters break the format isValidDeviceId accepts, so the vault has to make a new
  // id.
  store->entries.insert("tessaran_sync.device_id", first.toUpper());
  const QString replaced = await(vault.deviceId());
  EXPECT_TRUE(isValidDeviceId(replaced));
  EXPECT_NE(replaced, first.toUpper());
  // The replacement must be stored as well as returned, or the next call would find the invalid
  // one again.
  EXPECT_EQ(store->entries.value("tessaran_sync.device_id"), replaced);
}

class FileSessionVaultTest : public ::testing::Test {
 protected:
  // Reads the disk directly, past the vault. EXPECT is used because gtest's fatal ASSERT macros
  // need a function returning void.
  QJsonObject fileObject() const {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  // Each of these members is built from the one before, so their order must stay. The data folder
  // is only a name at first; a test that needs it beforehand creates it.
  QTemporaryDir root;
  QString folder = root.path() + "/data";
  QString path = folder + "/session.json";
};

TEST_F(FileSessionVaultTest, KeepsOtherKeysAndWritesAPrivateFileInAPrivateFolder) {
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    // The enclosing block closes the file, which puts the text on disk before the vault looks at
    // it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"other":{"kept":true},"device_id":"0123456789abcdef0123456789abcdef"})");
  }
  FileSessionVault vault(path);
  await(vault.writeSession(vaultSession()));
  EXPECT_EQ(await(vault.readSession()), vaultSession());
  // The id already in the file is used as it is, even after a session was written beside it.
  EXPECT_EQ(await(vault.deviceId()), "0123456789abcdef0123456789abcdef");
  QJsonObject stored = fileObject();
  EXPECT_TRUE(stored.value("other").toObject().value("kept").toBool());
  EXPECT_EQ(stored.value("session").toObject().value("user").toObject().value("id"), "u1");

  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // The mask keeps just the permission bits: reading and writing for the owner, nothing for
  // others. The folder existed before the vault did, so its 0700 below has to be set on an
  // existing folder too.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // No temporary file may stay next to the real one once the write is done.
  EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));

  // Deleting takes out the session key alone; the file and its other keys remain.
  await(vault.deleteSession());
  stored = fileObject();
  EXPECT_FALSE(stored.contains("session"));
  EXPECT_TRUE(stored.contains("other"));
  EXPECT_EQ(await(vault.readSession()), std::nullopt);
}

TEST_F(FileSessionVaultTest, ACorruptOrMissingFileReadsEmptyAndGetsADeviceId) {
  // Neither the file nor its folder exists yet. Reading must cope with that, and deviceId has to
  // create both, since fileObject opens the file right after.
  FileSessionVault vault(path);
  EXPECT_EQ(await(vault.readSession()), std::nullopt);
  const QString id = await(vault.deviceId());
  EXPECT_TRUE(isValidDeviceId(id));
  EXPECT_EQ(fileObject().value("device_id").toString(), id);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("{not json");
  file.close();
  // The same vault object is used after the file was spoiled, so this also shows that it goes back
  // to the disk and does not answer from memory.
  EXPECT_EQ(await(vault.readSession()), std::nullopt);
  const QString fresh = await(vault.deviceId());
  // The old id was lost with the overwritten text, so a different one must come back.
  EXPECT_NE(fresh, id);
}

}  // namespace
