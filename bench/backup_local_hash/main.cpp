// SHA-256 of a 1 GiB file in the page cache by the app's local fallback (no host handler: a
// background thread per call), next to `openssl dgst -sha256` of the same file in the same
// run. Prints each time (best of three) and the ratio openssl / app; the aim is 0.95 or more.
//
// Usage: backup_local_hash_bench [size in MiB]

#include "app/backup/hashing/content_hasher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vellora;

namespace {

qint64 bestOfThreeMs(const std::function<QString()>& run, QString& digest) {
  qint64 best = -1;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer timer;
    timer.start();
    digest = run();
    best = best < 0 ? timer.elapsed() : std::min(best, timer.elapsed());
  }
  return best;
}

QCoro::Task<> hashInto(backup::ContentHasher& hasher, QString path, QString& out,
                       QEventLoop& loop) {
  auto hashing = hasher.hashFileSha256(path);
  out = co_await hashing;
  loop.quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 mib = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1024;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.bin"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(1);
    for (qint64 i = 0; i < mib; ++i) {
      generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
      file.write(chunk);
    }
  }
  engine::ChannelRegistry registry;  // no handler: the local fallback
  backup::ContentHasher hasher(&registry);
  QString ours;
  const qint64 appMs = bestOfThreeMs(
      [&] {
        QEventLoop loop;
        QString digest;
        auto task = hashInto(hasher, path, digest, loop);
        if (digest.isEmpty()) loop.exec();
        return digest;
      },
      ours);
  QString theirs;
  const qint64 opensslMs = bestOfThreeMs(
      [&] {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"),
                                                  QStringLiteral("-r"), path});
        openssl.waitForFinished(-1);
        return QString::fromLatin1(openssl.readAllStandardOutput()).section(u' ', 0, 0);
      },
      theirs);
  std::printf("size %lld MiB\napp %lld ms\nopenssl %lld ms\nratio %.3f\ndigests %s\n", mib, appMs,
              opensslMs, appMs > 0 ? double(opensslMs) / double(appMs) : 0.0,
              ours == theirs ? "equal" : "DIFFER");
  return ours == theirs ? 0 : 1;
}
