/*
 * Makes a private landing folder and reserves files in it. Creation is left to mkdir, mkdtemp and
 * open with O_EXCL, which create the name or fail in one step. The same ownership test serves
 * folder creation and the later recheck, and failures leave as exceptions with the errno text.
 */
#include "app/cloud/media/download_temp_folder.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vellora::cloud {
namespace {

constexpr int kMaxTempCandidates = 10'000;

[[noreturn]] void throwTempFolder(int error) {
  throw DownloadTempFolderError(std::strerror(error));
}

// True when `path` is a directory (not a link to one) owned by this user, made 0700 if needed.
bool isOwnTempFolder(const QByteArray& path) {
  struct stat info {};
  // lstat describes a link itself, so a link to a directory fails the S_ISDIR test below.
  if (::lstat(path.constData(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  // 077 covers the group and other bits: 0750 leaves 050 and needs the chmod, 0700 leaves 0.
  if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
  return true;
}

}  // namespace

QString ensureDownloadTempFolder(const QString& base) {
  const QString own = base + QStringLiteral("/vellora_cloud-") + QString::number(::getuid());
  const QByteArray path = QFile::encodeName(own);
  if (::mkdir(path.constData(), 0700) == 0 || (errno == EEXIST && isOwnTempFolder(path))) {
    if (isOwnTempFolder(path)) return own;
  }
  // Someone else holds the name: a fresh folder of our own beside it.
  QByteArray pattern = path + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throwTempFolder(errno);
  return QFile::decodeName(pattern);
}

bool isOwnDownloadTempFolder(const QString& path) {
  return isOwnTempFolder(QFile::encodeName(path));
}

QString createDownloadTempFile(const QString& folder, const QString& name) {
  for (int number = 1; number <= kMaxTempCandidates; ++number) {
    // "a.jpg" is tried first, then "2-a.jpg", "3-a.jpg" and so on.
    const QString candidate =
        folder + u'/' + (number == 1 ? name : QString::number(number) + u'-' + name);
    const int fd = ::open(QFile::encodeName(candidate).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) throwTempFolder(errno);
  }
  throwTempFolder(EEXIST);
}

}  // namespace vellora::cloud
