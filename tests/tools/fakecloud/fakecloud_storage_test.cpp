#include <QDateTime>

#include "tests/tools/fakecloud/fake_cloud_fixture.h"
#include "tools/fakecloud/storage_signer.h"

namespace vellora::testing {
namespace {

using StorageTest = FakeCloudTest;

fakecloud::StorageConfig storageOf(const CloudPeers& peers) {
  fakecloud::StorageConfig storage;
  storage.endpoint = QUrl(peers.s3);
  storage.bucket = "vellora-test";
  storage.accessKey = "S3RVER";
  storage.secretKey = "S3RVER";
  return storage;
}

TEST_F(StorageTest, PresignedPutAndGetRoundTripThroughTheObjectStore) {
  const fakecloud::StorageConfig storage = storageOf(peers);
  const QString key = "o/" + QString::number(QDateTime::currentMSecsSinceEpoch()) + "/a b.bin";
  const QByteArray bytes = QByteArray("round trip \x00\x01\x02", 14).repeated(1000);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();

  const HttpResult put = http->send("PUT", fakecloud::presignUrl(storage, "PUT", key, now, 600),
                                    bytes, {{"content-type", "application/octet-stream"}});
  ASSERT_EQ(put.status, 200) << put.body.toStdString();
  const HttpResult get = http->send("GET", fakecloud::presignUrl(storage, "GET", key, now, 600));
  ASSERT_EQ(get.status, 200) << get.body.toStdString();
  EXPECT_EQ(get.body, bytes);

  // The store checks the key and the lifetime of a signed URL (not the V4 signature itself).
  EXPECT_EQ(
      http->send("GET", fakecloud::presignUrl(storage, "GET", key, now - 7'200'000, 600)).status,
      403);
  fakecloud::StorageConfig stranger = storage;
  stranger.accessKey = "NOBODY";
  EXPECT_EQ(http->send("GET", fakecloud::presignUrl(stranger, "GET", key, now, 600)).status, 403);
}

}  // namespace
}  // namespace vellora::testing
