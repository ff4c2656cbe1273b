// Hidden marks between two computers of one account on the fake cloud: the views' hide and
// unhide on one, the catalog read back on the other, and the fake's request log for what is
// (not) sent.

#include "tests/app/backup/storage_cloud_fixture.h"

#include "app/backup/catalog/cloud_trash_service.h"
#include "app/views/actions/mark_use_cases.h"
#include "tests/app/backup/presence/presence_rig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

class HiddenMarksCloudTest : public StorageCloudFixture {
 protected:
  void SetUp() override {
    StorageCloudFixture::SetUp();
    if (HasFatalFailure()) return;
    a.emplace(folderA.path(), *client, *transfers, timers, now, QString(32, u'a'));
    b.emplace(folderB.path(), *client, *transfers, timers, now, QString(32, u'b'));
  }
  void TearDown() override {
    a.reset();
    b.reset();
    StorageCloudFixture::TearDown();
  }
  int slicesSent() { return requestsOf("POST /v1/media/{app}/changes"); }

  core::ManualClock now{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{now};
  QTemporaryDir folderA;
  QTemporaryDir folderB;
  std::optional<PresenceDevice> a;
  std::optional<PresenceDevice> b;
};

TEST_F(HiddenMarksCloudTest, AHideOnOneComputerHidesEveryCopyOnTheOtherAndAShowComesBack) {
  const QString photo = contentIdOfNumber(7);
  a->fingerprint("f:1", photo);
  b->fingerprint("f:10", photo);
  b->fingerprint("f:11", photo);  // the same photo twice on B
  b->fingerprint("f:12", contentIdOfNumber(8));
  for (PresenceDevice* device : {&*a, &*b}) {
    device->bind(session.accountId, session.accessToken);
    device->listen();
  }
  backup::CloudTrashService trashA(a->uploader, a->api, now);
  backup::CloudTrashService trashB(b->uploader, b->api, now);
  views::HideItems hideA(a->keys, trashA, now);
  views::UnhideItems unhideA(a->keys, trashA, now);
  views::HideItems hideB(b->keys, trashB, now);
  views::UnhideItems unhideB(b->keys, trashB, now);

  EXPECT_EQ(await(hideA.call({"f:1"})), 1);
  ASSERT_TRUE(spinUntil([&] { return a->uploader.state().pendingChanges.size() == 1; }));
  await(a->uploader.flush());
  EXPECT_EQ(slicesSent(), 1);

  clearLog();
  await(b->uploader.refresh());
  ASSERT_TRUE(spinUntil([&] { return b->hiddenKeys() == QSet<QString>{"f:10", "f:11"}; }));
  spin(100);
  await(b->uploader.flush());
  EXPECT_TRUE(b->uploader.state().pendingChanges.empty());
  EXPECT_EQ(slicesSent(), 0);  // B's own key change sent nothing back

  // A third copy hashed later and hidden by hand: its mark is there already.
  b->fingerprint("f:13", photo);
  EXPECT_EQ(await(hideB.call({"f:13"})), 1);
  spin(100);
  await(b->uploader.flush());
  EXPECT_EQ(slicesSent(), 0);

  // Shown on B: the mark goes, every copy on B and the one on A show again.
  EXPECT_EQ(await(unhideB.call({"f:10"})), 1);
  ASSERT_TRUE(spinUntil([&] { return b->hiddenKeys().isEmpty(); }));
  spin(100);
  await(b->uploader.flush());
  EXPECT_EQ(slicesSent(), 1);
  await(a->uploader.refresh());
  ASSERT_TRUE(spinUntil([&] { return a->hiddenKeys().isEmpty(); }));
  spin(100);
  EXPECT_TRUE(a->uploader.state().pendingChanges.empty());
  EXPECT_FALSE(a->uploader.snapshot().liveKeysOf("hidden").contains(photo));

  // A cloud-only item shown on A and hidden again: one mark each way.
  clearLog();
  EXPECT_EQ(await(hideA.call({"c:" + photo})), 1);
  EXPECT_EQ(await(hideA.call({"c:" + photo})), 0);
  await(a->uploader.flush());
  EXPECT_EQ(slicesSent(), 1);
  await(b->uploader.refresh());
  ASSERT_TRUE(spinUntil([&] { return b->hiddenKeys().size() == 3; }));
  EXPECT_EQ(await(unhideA.call({"c:" + photo})), 1);
}

}  // namespace
}  // namespace vellora::testing
