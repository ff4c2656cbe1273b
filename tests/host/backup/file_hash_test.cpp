#include "host/backup/file_hash.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace vellora::host::backup;

namespace {

// A file that changes while it is hashed: the size measured when the job opened it bounds the
// read, and a file that turned shorter is an "io" failure, never a digest of what is left.
class FileHashChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    bytes_ = QByteArray(static_cast<qsizetype>(kHashChunkBytes * 2 + 100), 'a');
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes_);
  }
  QTemporaryDir dir_;
  QString path_ = dir_.filePath("growing.bin");
  QByteArray bytes_;
};

TEST_F(FileHashChangeTest, ShrinkingFileIsAnIoError) {
  int chunks = 0;
  try {
    feedFile(path_, 0, -1, [&](const unsigned char*, std::size_t) {
      if (++chunks == 1) {
        ASSERT_EQ(::truncate(QFile::encodeName(path_).constData(), 10), 0);
      }
    });
    FAIL() << "a file that shrank was hashed";
  } catch (const HashError& error) {
    EXPECT_EQ(error.code, "io");
  }
  EXPECT_EQ(chunks, 1);
}

TEST_F(FileHashChangeTest, BytesAppendedAfterOpeningAreNotHashed) {
  QCryptographicHash expected(QCryptographicHash::Sha256);
  expected.addData(bytes_);
  QCryptographicHash seen(QCryptographicHash::Sha256);
  std::size_t largest = 0;
  feedFile(path_, 0, -1, [&](const unsigned char* data, std::size_t size) {
    largest = std::max(largest, size);
    if (largest == size) {
      QFile file(path_);
      ASSERT_TRUE(file.open(QIODevice::Append));
      file.write(QByteArray(5000, 'b'));
    }
    seen.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
  });
  EXPECT_EQ(seen.result(), expected.result());
  EXPECT_EQ(largest, static_cast<std::size_t>(kHashChunkBytes));
}

}  // namespace
