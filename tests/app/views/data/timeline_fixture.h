#pragma once

// Items and listings for the timeline and source tests: library items with keys and times
// that sort as written, a listing a test publishes by hand, and a stand-in merge.

#include "app/library/library_index.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/unified_timeline.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vellora::testing {

// "f:" and 32 hexadecimal digits made from n, as random-looking as the library's ids.
inline QString localKey(qint64 n) {
  const QByteArray bytes = QByteArray::number(n);
  return QStringLiteral("f:") +
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A 64-character content id made from n.
inline QString contentIdOf(qint64 n) {
  return QStringLiteral("%1").arg(QString::number(n, 16), 64, QLatin1Char('a'));
}

inline constexpr qint64 kBaseMs = 1'700'000'000'000;

// Item n: the higher n, the older (so a list of 0..k is newest first).
inline library::MediaEntry entry(const QString& key, qint64 n,
                                 library::MediaKind kind = library::MediaKind::image,
                                 std::optional<QString> contentId = std::nullopt) {
  library::MediaEntry::Fields f;
  f.key = key;
  f.kind = kind;
  f.takenTime = QDateTime::fromMSecsSinceEpoch(kBaseMs - n * 60'000, Qt::UTC);
  f.width = 100;
  f.height = 100;
  f.name = QStringLiteral("item-%1.jpg").arg(n);
  f.origin = views::isCloudKey(key) ? library::MediaOrigin::cloud : library::MediaOrigin::device;
  f.contentId = std::move(contentId);
  return library::MediaEntry(f);
}

inline library::MediaEntry localItem(qint64 n, library::MediaKind kind = library::MediaKind::image,
                                     std::optional<QString> contentId = std::nullopt) {
  return entry(localKey(n), n, kind, std::move(contentId));
}

inline library::LibraryIndexState listing(std::vector<library::MediaEntry> items,
                                          bool loaded = true) {
  return library::LibraryIndexState(library::IndexItemList(std::move(items)),
                                    library::MediaAccess::authorized, loaded);
}

// `count` library items 0..count-1.
inline library::LibraryIndexState localListing(qint64 count, qint64 from = 0) {
  std::vector<library::MediaEntry> items;
  items.reserve(std::size_t(count));
  for (qint64 n = from; n < from + count; ++n) items.push_back(localItem(n));
  return listing(std::move(items));
}

// Library items from..from+count-1, every seventh a video.
inline std::vector<library::MediaEntry> mixedLocalItems(qint64 count, qint64 from = 0) {
  std::vector<library::MediaEntry> items;
  items.reserve(std::size_t(count));
  for (qint64 n = from; n < from + count; ++n) {
    items.push_back(
        localItem(n, n % 7 == 0 ? library::MediaKind::video : library::MediaKind::image));
  }
  return items;
}

// A listing the test publishes by hand.
class ManualListing final : public views::LocalListing {
 public:
  const library::LibraryIndexState& state() const override { return value; }
  core::Stream<library::LibraryIndexState> states() const override { return publisher.stream(); }
  void publish(library::LibraryIndexState next) {
    value = std::move(next);
    publisher.publish(value);
  }

  library::LibraryIndexState value;
  core::Publisher<library::LibraryIndexState> publisher;
};

// A stand-in merge: the local items, then one cloud-only item per present record, all marked
// merged. (The real rules belong to the cloud merge.)
inline library::LibraryIndexState appendCloudItems(bool catalogLoaded,
                                                   const views::PresentMedia& records,
                                                   const views::ContentIdByKey&,
                                                   const library::LibraryIndexState& local) {
  std::vector<library::MediaEntry> cloud;
  if (records) {
    cloud.reserve(records->size());
    for (const auto& record : *records) {
      library::MediaEntry::Fields f;
      f.key = views::cloudKeyOf(record.contentId);
      f.takenTime =
          QDateTime::fromMSecsSinceEpoch(record.media ? record.media->takenAt : 0, Qt::UTC);
      f.origin = library::MediaOrigin::cloud;
      f.contentId = record.contentId;
      cloud.push_back(library::MediaEntry(f));
    }
  }
  library::sortNewestFirst(cloud);
  return library::LibraryIndexState(local.items().merged(std::move(cloud)), local.access(),
                                    local.loaded() && catalogLoaded, /*withCloud=*/true);
}

}  // namespace vellora::testing
