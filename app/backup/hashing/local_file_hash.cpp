/*
 * Bytes in memory and file ranges go through the same OpenSSL sequence: start a context, feed it,
 * then finish it into hex. Each call owns its context, so concurrent calls share no state.
 */
#include "app/backup/hashing/local_file_hash.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace vellora::backup {
namespace {

constexpr qint64 kLocalHashChunk = 4 * 1024 * 1024;

using LocalDigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The owning pointer frees the context on every way out, including the throw below.
LocalDigestContext startLocalDigest(LocalDigest digest) {
  LocalDigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const EVP_MD* md = digest == LocalDigest::sha256 ? EVP_sha256() : EVP_md5();
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
    throw LocalHashError("digest");
  }
  return context;
}

QString finishLocalDigest(EVP_MD_CTX* context) {
  // The buffer fits the largest digest OpenSSL has; size tells how much of it was filled, 32 bytes
  // (64 hex digits) for SHA-256 and 16 (32 digits) for MD5.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context, out, &size) != 1) throw LocalHashError("digest");
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size)).toHex());
}

}  // namespace

QString digestOfBytes(LocalDigest digest, const QByteArray& bytes) {
  LocalDigestContext context = startLocalDigest(digest);
  EVP_DigestUpdate(context.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
  return finishLocalDigest(context.get());
}

QString digestOfFileRange(LocalDigest digest, const QString& path, qint64 offset,
                          std::optional<qint64> length) {
  QFile file(path);
  if (!file.exists()) throw LocalHashError("not_found");
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw LocalHashError("open");
  // A negative length has to be refused here, because the loop below takes a negative count as
  // "read to the end".
  if (offset < 0 || (length && *length < 0) || !file.seek(offset)) throw LocalHashError("range");
  LocalDigestContext context = startLocalDigest(digest);
  QByteArray chunk(kLocalHashChunk, Qt::Uninitialized);
  // A length of 0 skips the loop and gives the digest of no bytes. A length of 10 MiB asks for 4,
  // 4 and then 2 MiB when reads come back full.
  qint64 left = length.value_or(-1);
  while (left != 0) {
    const qint64 want = left < 0 ? kLocalHashChunk : std::min(left, kLocalHashChunk);
    const qint64 got = file.read(chunk.data(), want);
    if (got < 0) throw LocalHashError("read");
    if (got == 0) {
      // The end of the file is an error only while bytes of a given range are still owed.
      if (left > 0) throw LocalHashError("short_read");
      break;
    }
    EVP_DigestUpdate(context.get(), chunk.constData(), static_cast<size_t>(got));
    if (left > 0) left -= got;
  }
  return finishLocalDigest(context.get());
}

}  // namespace vellora::backup
