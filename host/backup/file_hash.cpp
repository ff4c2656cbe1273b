#include "host/backup/file_hash.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vellora::host::backup {

namespace {

// Closes the descriptor on every way out of feedFile; a failing close changes nothing for a
// file that was only read.
struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

[[noreturn]] void throwSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

void feedFile(const QString& path, qint64 offset, qint64 length,
              const std::function<void(const unsigned char*, std::size_t)>& update) {
  if (offset < 0) throw std::invalid_argument("negative offset");
  const QByteArray name = QFile::encodeName(path);
  // O_NONBLOCK keeps a FIFO under the name from blocking the open; a regular file ignores it.
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw HashError{QStringLiteral("not_found")};
  FileCloser closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) throwSystemError("fstat");
  // Only regular files are hashed: a folder, FIFO or device is no file to back up.
  if (!S_ISREG(info.st_mode)) throw HashError{QStringLiteral("not_found")};

  // A negative length stands for the rest of the file as it is now; an offset at or past
  // the end thus leaves nothing to read.
  qint64 remaining = length >= 0 ? length : static_cast<qint64>(info.st_size) - offset;
  if (remaining <= 0) return;
  ::posix_fadvise(fd, offset, 0, POSIX_FADV_SEQUENTIAL);

  std::vector<unsigned char> chunk(static_cast<std::size_t>(std::min(remaining, kHashChunkBytes)));
  qint64 position = offset;
  while (remaining > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min(remaining, kHashChunkBytes));
    const ssize_t got = ::pread(fd, chunk.data(), wanted, position);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwSystemError("pread");
    }
    // The file ended before the range did: never answer the digest of a partial range.
    if (got == 0) throw HashError{QStringLiteral("io")};
    update(chunk.data(), static_cast<std::size_t>(got));
    position += got;
    remaining -= got;
  }
}

QString hashFile(Digest digest, const QString& path, qint64 offset, qint64 length) {
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  const EVP_MD* algorithm = digest == Digest::sha256 ? EVP_sha256() : EVP_md5();
  if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
    throw std::runtime_error("digest init");
  }
  feedFile(path, offset, length, [&context](const unsigned char* data, std::size_t size) {
    if (EVP_DigestUpdate(context.get(), data, size) != 1) throw std::runtime_error("digest update");
  });
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), value, &size) != 1) {
    throw std::runtime_error("digest final");
  }
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(value), static_cast<qsizetype>(size)).toHex());
}

}  // namespace vellora::host::backup
