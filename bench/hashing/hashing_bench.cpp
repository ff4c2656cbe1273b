// SHA-256 of a 1 GiB file that sits in the page cache, through the hashing channel, next to
// `openssl dgst -sha256` of the same file in the same run.
//
//   hashing_bench [--size-mib N] [--runs N] [--dir PATH]

#include "engine/method_channel.h"
#include "host/backup_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace vellora::engine;

namespace {

// Makes the asynchronous call blocking: the coroutine suspends on the call, the local loop runs
// until the reply resumes it, and quit() then lets the digest be returned.
QString hashThroughChannel(MethodChannel& channel, const QString& path) {
  QEventLoop loop;
  QString digest;
  QVariantMap arguments;
  arguments.insert(QStringLiteral("path"), path);
  // The captures live in this closure, not in the coroutine frame, so the lambda is named and
  // stays in scope until the loop ends; calling a temporary would leave them dangling after a
  // suspension.
  auto run = [&]() -> QCoro::Task<> {
    auto call = channel.invokeMethod(QStringLiteral("sha256"), arguments);
    const MethodReply reply = co_await std::move(call);
    digest = reply.value().toString();
    loop.quit();
  };
  auto task = run();
  loop.exec();
  return digest;
}

QString hashWithOpenssl(const QString& path) {
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), {"dgst", "-sha256", "-r", path});
  openssl.waitForFinished(-1);
  // With -r, openssl prints the digest, a space and the file name, so the first field is the bare
  // hex digest. If the program cannot start, the result is empty.
  return QString::fromLatin1(openssl.readAllStandardOutput()).section(' ', 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qint64 sizeMib = 1024;
  int runs = 5;
  QString dirPath;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--size-mib") sizeMib = args[i + 1].toLongLong();
    if (args[i] == "--runs") runs = args[i + 1].toInt();
    if (args[i] == "--dir") dirPath = args[i + 1];
  }
  QTemporaryDir dir(dirPath.isEmpty() ? QDir::tempPath() + "/hashing_bench-XXXXXX"
                                      : dirPath + "/hashing_bench-XXXXXX");
  const QString path = dir.filePath("one.bin");
  {
    // The enclosing block closes the file, flushing its buffer, before either side reads it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(1);
    // The default 1024 MiB takes 128 blocks of 8 MiB. fillRange counts 32-bit words, hence the
    // block size divided by 4.
    for (qint64 written = 0; written < sizeMib * 1024 * 1024; written += block.size()) {
      generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
      file.write(block);
    }
  }

  ChannelRegistry registry;
  MethodChannel channel(QStringLiteral("vellora/backup"), &registry);
  channel.setMethodCallHandler(&vellora::host::BackupChannel::handle);

  // The first pass of each puts the file in the page cache and checks that both agree.
  const QString ours = hashThroughChannel(channel, path);
  const QString theirs = hashWithOpenssl(path);
  // SHA-256 is 256 bits, or 64 hex digits. The length check also rejects two empty results, which
  // would compare equal.
  if (ours != theirs || ours.size() != 64) {
    std::fprintf(stderr, "digests differ: %s vs %s\n", qPrintable(ours), qPrintable(theirs));
    return 1;
  }

  double bestOurs = 1e30;
  double bestTheirs = 1e30;
  // The sides alternate within a round, so a change in machine load tends to touch both. The
  // openssl time includes starting its process.
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    hashWithOpenssl(path);
    bestTheirs = std::min(bestTheirs, timer.nsecsElapsed() / 1e9);
    timer.restart();
    hashThroughChannel(channel, path);
    bestOurs = std::min(bestOurs, timer.nsecsElapsed() / 1e9);
  }
  const double mib = static_cast<double>(sizeMib);
  std::printf("sha256 of %lld MiB in the page cache, best of %d runs\n",
              static_cast<long long>(sizeMib), runs);
  std::printf("  vellora/backup sha256 : %.3f s  %.0f MiB/s\n", bestOurs, mib / bestOurs);
  std::printf("  openssl dgst -sha256  : %.3f s  %.0f MiB/s\n", bestTheirs, mib / bestTheirs);
  // Above 1 the channel is faster: 2.0 s for openssl against 1.6 s here gives 1.25x.
  std::printf("  ratio (openssl time / ours): %.2fx (target >= 0.95x)\n", bestTheirs / bestOurs);
  return 0;
}
