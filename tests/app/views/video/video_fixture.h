/*
 * Builds what the video tests feed to the code under test: media entries, file locations by key,
 * and the callbacks that find files and make fake players. Those callbacks hold the fixture's
 * address, so it must not move and must outlive whatever received them. Its settings are read when
 * a callback runs, not when it is handed over, so a test can change them until the item is opened.
 */
#pragma once

#include "app/views/video/cloud_video_signer.h"
#include "app/views/video/video_playback_controller.h"
#include "app/views/video/video_source_factory.h"
#include "tests/app/views/video/fake_video_player.h"

#include <QMap>

#include <memory>
#include <vector>

namespace vellora::testing {

inline library::MediaEntry videoItem(const QString& key,
                                     library::MediaOrigin origin = library::MediaOrigin::device) {
  library::MediaEntry::Fields fields;
  fields.key = key;
  fields.kind = library::MediaKind::video;
  fields.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  fields.name = u"clip.mp4"_qs;
  fields.origin = origin;
  // `c:42` gets the content id `42`; a key such as `f:a` gets none set here.
  if (key.startsWith(u"c:")) fields.contentId = key.mid(2);
  return library::MediaEntry(fields);
}

inline library::MediaEntry photoItem(const QString& key) {
  library::MediaEntry::Fields fields;
  fields.key = key;
  fields.kind = library::MediaKind::image;
  fields.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  fields.name = u"photo.jpg"_qs;
  return library::MediaEntry(fields);
}

// Fake files for keys, fake players recorded as they are made.
struct VideoFixture {
  QMap<QString, library::LibraryFileLocation> files;
  // Shared with the code under test, so a player can be inspected after its handle has let go of
  // it.
  std::vector<std::shared_ptr<FakeVideoPlayer>> players;
  int seekMs = 0;
  bool backendReady = true;
  std::optional<std::chrono::microseconds> duration = std::chrono::seconds(3);
  // Holds every player creation until released (for races).
  bool holdCreation = false;
  std::vector<std::coroutine_handle<>> heldCreations;

  struct Hold {
    VideoFixture* fixture;
    bool await_ready() const noexcept { return !fixture->holdCreation; }
    void await_suspend(std::coroutine_handle<> handle) { fixture->heldCreations.push_back(handle); }
    void await_resume() const noexcept {}
  };

  void releaseCreations() {
    holdCreation = false;
    // The flag is cleared first, so creations started by a resumed coroutine are not held. The
    // loop walks a list moved out of the member, which the resumed code cannot change.
    for (auto handle : std::exchange(heldCreations, {})) handle.resume();
  }

  void addFile(const QString& key, const QString& path, bool available = true) {
    library::LibraryFileLocation location;
    location.root.id = u"r1"_qs;
    location.root.path = u"/lib"_qs;
    location.root.available = available;
    location.path = path;
    // A second call with the same key replaces the location.
    files.insert(key, location);
  }

  views::VideoPlayerHandle::Collaborators players_() {
    return {[this]() -> QCoro::Task<std::shared_ptr<views::VideoPlayer>> {
              Hold hold{this};
              co_await hold;
              auto player = std::make_shared<FakeVideoPlayer>();
              // Read after the hold, so a value changed before releaseCreations() still reaches
              // the player.
              player->seekMs = seekMs;
              player->durationOnOpen = duration;
              players.push_back(player);
              co_return player;
            },
            [this] { return backendReady; }, std::chrono::milliseconds(200)};
  }

  views::VideoSourceFactory::Locate locate() {
    return [this](QString key) -> QCoro::Task<std::optional<library::LibraryFileLocation>> {
      // Lookups end in one of three ways: this key throws, an unknown one gives no location, and a
      // known one gives its location even if the root is unavailable, which is left to the caller
      // to judge.
      if (key == u"f:boom") throw std::runtime_error("disk on fire");
      if (!files.contains(key)) co_return std::nullopt;
      co_return files.value(key);
    };
  }
};

}  // namespace vellora::testing
