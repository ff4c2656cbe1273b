/*
 * Keeps the session and the device id as two members of one JSON file. Each operation hands a task
 * to the same worker and awaits it; a task that changes something reads the whole file, alters its
 * own member and writes everything back. These sequences must not overlap, or one update could
 * drop the other's member. New content goes to a temporary file that is renamed over the real one,
 * so a reader meets the old or the new content, not a mixture.
 */
#include "app/cloud/session/file_session_vault.h"

#include "app/cloud/session/device_id.h"
#include "app/database/json_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vellora::cloud {

namespace {

[[noreturn]] void sessionFileFailure(const char* step, const QString& path) {
  throw SessionFileException(
      QStringLiteral("cannot %1 %2: %3")
          .arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(errno)))
          .toStdString());
}

// The file's object: empty when the file is missing, not JSON or not an object.
kit::JsonObject readSessionFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  // A file that exists but cannot be read throws instead of counting as empty, since a caller
  // would then write it back without its other members.
  if (!file.open(QIODevice::ReadOnly)) sessionFileFailure("read", path);
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) sessionFileFailure("read", path);
  try {
    const kit::JsonValue value = database::parseJson(QString::fromUtf8(bytes));
    if (const auto* object = std::get_if<kit::JsonObject>(&value.data())) return *object;
  } catch (const database::JsonFormatException&) {
  }
  // Also reached after a parse failure, so the next write replaces the unreadable content with a
  // fresh object.
  return {};
}

void writeSessionFile(const QString& path, const kit::JsonObject& object) {
  const QString folder = QFileInfo(path).absolutePath();
  // mkdir makes one level only, so the parent must exist. EEXIST is accepted because the folder
  // may have appeared since the check.
  if (!QDir(folder).exists() && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 &&
      errno != EEXIST) {
    sessionFileFailure("create", folder);
  }
  // The mode given to mkdir affects only a new folder; this also tightens one that was already
  // there.
  if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
    sessionFileFailure("protect", folder);
  const QByteArray bytes = kit::encodeJson(object).toUtf8();
  const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
  ::unlink(tmp.constData());
  // O_EXCL refuses an existing name, so the leftover must be unlinked first; 0600 then applies to
  // a newly made file.
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) sessionFileFailure("create", path);
  qsizetype written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than asked: after 4096 of 10000, the next call starts at offset
    // 4096 with 5904 left.
    const ssize_t n = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(tmp.constData());
      sessionFileFailure("write", path);
    }
    written += n;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.constData());
    sessionFileFailure("write", path);
  }
  // Renamed only after fsync succeeded, or a crash could leave the real name on incomplete
  // content. The temporary file shares the folder because rename cannot cross file systems.
  if (std::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(tmp.constData());
    sessionFileFailure("rename", path);
  }
}

// The pointer refers into the given object, so it is valid only while that object lives unchanged.
const kit::JsonValue* sessionFileMember(const kit::JsonObject& object, const QString& key) {
  for (const auto& [name, value] : object.members()) {
    if (name == key) return &value;
  }
  return nullptr;
}

kit::JsonObject withoutSessionMember(const kit::JsonObject& object, const QString& key) {
  kit::JsonObject out;
  for (const auto& [name, value] : object.members()) {
    if (name != key) out.insert(name, value);
  }
  return out;
}

const QString kFileVaultSessionKey = QStringLiteral("session");
const QString kFileVaultDeviceIdKey = QStringLiteral("device_id");

}  // namespace

FileSessionVault::FileSessionVault(QString path)
    : path_(std::move(path)), worker_(QStringLiteral("session-file")) {}

QCoro::Task<std::optional<AuthSession>> FileSessionVault::readSession() {
  auto read = worker_.run([path = path_]() -> std::optional<AuthSession> {
    const kit::JsonObject file = readSessionFile(path);
    const kit::JsonValue* session = sessionFileMember(file, kFileVaultSessionKey);
    if (!session || !std::holds_alternative<kit::JsonObject>(session->data())) return std::nullopt;
    // Encoded and parsed again because AuthSession::fromJson takes Qt's JSON object, not the
    // kit's.
    const QJsonDocument document = QJsonDocument::fromJson(kit::encodeJson(*session).toUtf8());
    return AuthSession::fromJson(document.object());
  });
  co_return co_await read;
}

QCoro::Task<> FileSessionVault::writeSession(AuthSession session) {
  auto write = worker_.run([path = path_, json = session.toJson()] {
    kit::JsonObject file = readSessionFile(path);
    file.insert(kFileVaultSessionKey, json);
    writeSessionFile(path, file);
  });
  co_await write;
}

QCoro::Task<> FileSessionVault::deleteSession() {
  auto remove = worker_.run([path = path_] {
    const kit::JsonObject file = readSessionFile(path);
    // Removes only the session; the device id survives a sign-out.
    writeSessionFile(path, withoutSessionMember(file, kFileVaultSessionKey));
  });
  co_await remove;
}

QCoro::Task<QString> FileSessionVault::deviceId() {
  auto ensure = worker_.run([path = path_]() -> QString {
    kit::JsonObject file = readSessionFile(path);
    const kit::JsonValue* stored = sessionFileMember(file, kFileVaultDeviceIdKey);
    if (stored) {
      // A stored value that is not text or not a valid id is passed over and replaced below. The
      // new id is written before it is returned, so later calls give the same one.
      if (const auto* id = std::get_if<QString>(&stored->data()); id && isValidDeviceId(*id)) {
        return *id;
      }
    }
    const QString id = newDeviceId();
    file.insert(kFileVaultDeviceIdKey, id);
    writeSessionFile(path, file);
    return id;
  });
  co_return co_await ensure;
}

}  // namespace vellora::cloud
