/*
 * Checks the values that describe an upload and the functions that turn them into requests and
 * read the answer. A plan gives the length of a part, which partTarget puts in the headers;
 * hexToBase64 gives the digest form that uploadHeaders sends; classifyStorageAnswer maps a status
 * and body to an outcome. The tests use no network and share no state.
 */
#include "app/backup/api/media_targets.h"

#include <gtest/gtest.h>

using namespace vellora::backup;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

TEST(MediaTargetsTest, PartLengthLeavesTheRestToTheLastPart) {
  // Three full parts take 96 of the 100 MiB, so the fourth holds the remaining 4.
  const MediaMultipart plan{"upload-secret", 32 * kMiB, 4, 100 * kMiB};
  EXPECT_EQ(plan.partLength(1), 32 * kMiB);
  EXPECT_EQ(plan.partLength(3), 32 * kMiB);
  EXPECT_EQ(plan.partLength(4), 4 * kMiB);
  // Parts are numbered from 1, so 0 is as far out of range as 5 is for a plan of four parts.
  EXPECT_THROW(plan.partLength(0), std::out_of_range);
  EXPECT_THROW(plan.partLength(5), std::out_of_range);
  EXPECT_EQ(plan.toString(),
            "MediaMultipart(partSize: 33554432, partCount: 4, totalSize: 104857600)");
}

// The signature in the query and the upload id both contain "secret", so a text form that printed
// either one would show it.
TEST(MediaTargetsTest, TextFormsHideUrlsAndUploadIds) {
  const MediaPut put{QUrl("https://store.test/a?X-Amz-Signature=secret"), {}};
  EXPECT_EQ(put.toString(), "MediaPut(<url>)");
  EXPECT_FALSE(MediaMultipart({"upload-secret", 5, 1, 5}).toString().contains("secret"));
}

TEST(MediaTargetsTest, HexToBase64) {
  EXPECT_EQ(hexToBase64(""), "");
  // Two bytes need one padding sign in Base64; the three bytes of the next line need none, and
  // they also show that upper-case digits are read.
  EXPECT_EQ(hexToBase64("00ff"), "AP8=");
  EXPECT_EQ(hexToBase64("00FF10"), "AP8Q");
  // "0" fails for its odd length. "00 f" and "0x00" have an even length, so there the space and
  // the x must be refused themselves.
  for (const char* bad : {"0", "0g", "zz", "00 f", "0x00"}) {
    SCOPED_TRACE(bad);
    // A try block stands in for EXPECT_THROW because the message is checked too; it is a fixed
    // text without the refused input.
    try {
      hexToBase64(bad);
      ADD_FAILURE() << "accepted";
    } catch (const HexFormatError& error) {
      EXPECT_STREQ(error.what(), "hexadecimal fora da forma");
    }
  }
}

TEST(MediaTargetsTest, HeadersOfTargets) {
  const QString sha = QString(64, u'a');
  const MediaHeaders withDigest = uploadHeaders({1234, "image/jpeg", sha});
  // Sixty-four hex digits "a" are 32 bytes of 0xaa, and the header carries those bytes in Base64,
  // not the hex text.
  EXPECT_EQ(withDigest,
            (MediaHeaders{{"Content-Type", "image/jpeg"},
                          {"Content-Length", "1234"},
                          {"x-amz-checksum-sha256", QString(QByteArray(32, '\xaa').toBase64())}}));
  EXPECT_EQ(uploadHeaders({7, "video/mp4", std::nullopt}),
            (MediaHeaders{{"Content-Type", "video/mp4"}, {"Content-Length", "7"}}));
  EXPECT_THROW(uploadHeaders({7, "video/mp4", QString("abc")}), HexFormatError);

  const QUrl url("https://store.test/d");
  EXPECT_EQ(gzipTarget(url), (MediaPut{url, {{"Content-Type", "application/gzip"}}}));
  // Parts of 10 out of 25 leave 25 - 20 = 5 bytes for part 3, which is the Content-Length expected
  // below.
  const MediaMultipart plan{"u", 10, 3, 25};
  EXPECT_EQ(partTarget(url, plan, 3, "bWQ1"),
            (MediaPut{url, {{"Content-Length", "5"}, {"Content-MD5", "bWQ1"}}}));
  EXPECT_THROW(partTarget(url, plan, 4, "bWQ1"), std::out_of_range);
}

struct StorageCase {
  int status;
  QByteArray body;
  MediaStorageOutcome expected;
};

// The status decides first, and the error code in the body counts only for a 400 in these rows. So
// the same BadDigest body gives stored at 299, urlRejected at 403, retryLater at 503 and failed at
// 404.
TEST(MediaTargetsTest, ClassifyStorageAnswerInOrder) {
  const QByteArray badDigest = "<Error><Code>BadDigest</Code><Message>x</Message></Error>";
  const std::vector<StorageCase> cases = {
      {200, "", MediaStorageOutcome::stored},
      {299, badDigest, MediaStorageOutcome::stored},
      {403, badDigest, MediaStorageOutcome::urlRejected},
      {412, "", MediaStorageOutcome::alreadyExists},
      {429, "", MediaStorageOutcome::retryLater},
      {503, badDigest, MediaStorageOutcome::retryLater},
      {400, badDigest, MediaStorageOutcome::badDigest},
      // Only the first code counts.
      {400, "<Code>InvalidDigest</Code><Code>BadDigest</Code>", MediaStorageOutcome::failed},
      {400, "<Code></Code>BadDigest", MediaStorageOutcome::failed},
      {400, "BadDigest", MediaStorageOutcome::failed},
      {404, badDigest, MediaStorageOutcome::failed},
      {300, "", MediaStorageOutcome::failed},
  };
  for (const StorageCase& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.body.toStdString());
    EXPECT_EQ(classifyStorageAnswer(c.status, c.body), c.expected);
  }
}

}  // namespace
