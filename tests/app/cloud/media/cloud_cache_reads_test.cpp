// The cache's batched file reads: each caller of one turn gets its own file, and none is left
// waiting when the reads go away with some still queued.

#include "app/cloud/media/cloud_cache_reads.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace vellora::cloud {
namespace {

using vellora::testing::await;

constexpr qint64 kStampMs = 1'600'000'000'000;

QString writeCacheFile(const QTemporaryDir& dir, int n) {
  const QString path = dir.filePath(QString::number(n));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::number(n));
  return path;
}

TEST(CloudCacheReadsTest, EachReadOfOneTurnGetsItsOwnFileAndStamp) {
  QTemporaryDir dir;
  QThreadPool workers;
  workers.setMaxThreadCount(3);  // more reads than jobs: each job reads a run of them
  CloudCacheReads reads(workers);
  std::vector<QCoro::Task<std::optional<QByteArray>>> asked;
  for (int n = 0; n < 20; ++n) {
    // Every third file is missing.
    const QString path = n % 3 == 2 ? dir.filePath("missing") : writeCacheFile(dir, n);
    asked.push_back(reads.read(path, kStampMs + n));
  }
  for (int n = 0; n < 20; ++n) {
    SCOPED_TRACE(n);
    const std::optional<QByteArray> bytes = await(std::move(asked[size_t(n)]));
    if (n % 3 == 2) {
      EXPECT_FALSE(bytes.has_value());
    } else {
      EXPECT_EQ(bytes, QByteArray::number(n));
      EXPECT_EQ(QFileInfo(dir.filePath(QString::number(n))).lastModified().toMSecsSinceEpoch(),
                kStampMs + n);
    }
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

TEST(CloudCacheReadsTest, ReadsStillQueuedWhenItGoesAreAnswered) {
  QTemporaryDir dir;
  QThreadPool workers;
  const QString path = writeCacheFile(dir, 7);
  std::optional<QCoro::Task<std::optional<QByteArray>>> asked;
  {
    CloudCacheReads reads(workers);
    asked = reads.read(path, kStampMs);
  }
  EXPECT_EQ(await(std::move(*asked)), QByteArray("7"));
}

}  // namespace
}  // namespace vellora::cloud
