/*
 * Checks how FolderBookmarks turns the host's replies on its channel into results, first with no
 * host and then with a FakeHost whose answers change from step to step. The three operations treat
 * failure differently: create throws, resolve gives nothing, and startAccess gives false. Each
 * test also compares the arguments of the last recorded call, which fixes the map keys the host is
 * sent.
 */
#include "app/library/folder_bookmarks.h"
#include "app/library/host_reply.h"
#include "tests/app/library/fake_host.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::library;
using vellora::engine::MethodReply;
using vellora::testing::await;
using vellora::testing::FakeHost;

namespace {

class FolderBookmarksTest : public ::testing::Test {
 protected:
  // Runs create and gives the exception's text, so that each failure can be compared as one
  // string. A create that succeeds gives "no failure", which matches none of the expected texts.
  QString createFailure() {
    try {
      await(bookmarks.create("/photos"));
    } catch (const FolderBookmarkException& e) {
      return e.toString();
    }
    return "no failure";
  }

  vellora::engine::ChannelRegistry registry;
  FolderBookmarks bookmarks{&registry};
};

TEST_F(FolderBookmarksTest, CreationFailuresBecomeBookmarkExceptions) {
  // No handler is registered yet, which is told apart from a host that answers with an error.
  EXPECT_EQ(createFailure(), "FolderBookmarkException(no_channel)");
  FakeHost host(&registry, FolderBookmarks::kChannel);
  host.reply("create", MethodReply::error("create", QStringLiteral("NSCocoaErrorDomain 4")));
  // The reason in brackets is the reply's error code; its second argument, the Cocoa text, does
  // not appear.
  EXPECT_EQ(createFailure(), "FolderBookmarkException(create)");
  // A null value and a byte array of length zero both count as "empty", so a caller never gets a
  // bookmark without bytes.
  host.succeed("create", QVariant());
  EXPECT_EQ(createFailure(), "FolderBookmarkException(empty)");
  host.succeed("create", QByteArray());
  EXPECT_EQ(createFailure(), "FolderBookmarkException(empty)");
  // A value of the wrong type is a HostReplyError instead, so this step checks the throw directly
  // rather than through createFailure.
  host.succeed("create", "text is no bookmark");
  EXPECT_THROW(await(bookmarks.create("/photos")), HostReplyError);
  host.succeed("create", QByteArray("\x01/photos"));
  EXPECT_EQ(await(bookmarks.create("/photos")), QByteArray("\x01/photos"));
  EXPECT_EQ(host.calls.back().arguments, QVariant(QVariantMap{{"path", "/photos"}}));
}

TEST_F(FolderBookmarksTest, ResolveGivesAPathOrNothing) {
  EXPECT_EQ(await(bookmarks.resolve("bytes")), std::nullopt);  // no host
  FakeHost host(&registry, FolderBookmarks::kChannel);
  struct Case {
    const char* what;
    MethodReply reply;
    std::optional<ResolvedBookmark> expected;
  };
  // Only a usable path gives a result. A "stale" that is not a bool counts as false, so the text
  // "true" still resolves to "/q" but unmarked. The failure map arrives as a success reply and
  // gives nothing because it has no path.
  const Case cases[] = {
      {"found", MethodReply::success(QVariantMap{{"path", "/p"}, {"stale", false}}),
       ResolvedBookmark{"/p", false}},
      {"stale", MethodReply::success(QVariantMap{{"path", "/q"}, {"stale", true}}),
       ResolvedBookmark{"/q", true}},
      {"stale as text", MethodReply::success(QVariantMap{{"path", "/q"}, {"stale", "true"}}),
       ResolvedBookmark{"/q", false}},
      {"the host's failure map",
       MethodReply::success(QVariantMap{{"error", "NSCocoaErrorDomain"}, {"code", qint64(259)}}),
       std::nullopt},
      {"empty path", MethodReply::success(QVariantMap{{"path", ""}}), std::nullopt},
      {"null", MethodReply::success(), std::nullopt},
      {"error reply", MethodReply::error("args"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.reply("resolve", c.reply);
    EXPECT_EQ(await(bookmarks.resolve("bytes")), c.expected);
  }
  EXPECT_EQ(host.calls.back().arguments, QVariant(QVariantMap{{"bytes", QByteArray("bytes")}}));
}

TEST_F(FolderBookmarksTest, AccessIsFalseUnlessGranted) {
  EXPECT_FALSE(await(bookmarks.startAccess("/p")));
  await(bookmarks.stopAccess("/p"));  // no host: nothing happens
  FakeHost host(&registry, FolderBookmarks::kChannel);
  // A success reply is not yet a grant: with a null value the answer stays false, and only the
  // true further down turns it.
  host.succeed("startAccess", QVariant());
  EXPECT_FALSE(await(bookmarks.startAccess("/p")));
  host.reply("startAccess", MethodReply::error("failed"));
  EXPECT_FALSE(await(bookmarks.startAccess("/p")));
  host.succeed("startAccess", true);
  EXPECT_TRUE(await(bookmarks.startAccess("/p")));
  // The error must not come out of stopAccess, or this await would throw; the recorded call shows
  // that the host was asked all the same.
  host.reply("stopAccess", MethodReply::error("failed"));
  await(bookmarks.stopAccess("/p"));
  EXPECT_EQ(host.calls.back().method, "stopAccess");
  EXPECT_EQ(host.calls.back().arguments, QVariant(QVariantMap{{"path", "/p"}}));
}

}  // namespace
