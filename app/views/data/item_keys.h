#pragma once

#include "app/library/library_index.h"
#include "app/library/media_entry.h"

#include <QHash>

#include <QSet>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

namespace vellora::views {

// A cloud-only item's key: "c:" and its content id.
inline bool isCloudKey(QStringView key) {
  return key.startsWith(u"c:");
}

// The content id of a cloud-only item's key; none for any other key.
inline std::optional<QString> cloudIdOfKey(QStringView key) {
  if (!isCloudKey(key)) return std::nullopt;
  return key.mid(2).toString();
}

// The key of a cloud-only item with that content id.
inline QString cloudKeyOf(const QString& contentId) {
  return QStringLiteral("c:") + contentId;
}

// A set of item keys asked about items without making their keys into texts: the keys are
// hashed as the items hash their own, so a pass over a million items allocates nothing.
// Immutable once built; any thread may read it.
class ItemKeySet {
 public:
  ItemKeySet() = default;
  explicit ItemKeySet(const QSet<QString>& keys);

  bool contains(const library::MediaEntry& item) const;
  bool empty() const { return count_ == 0; }

 private:
  std::vector<library::ItemKey> keys_;  // open addressing, at most half full
  std::vector<bool> used_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// Positions in a timeline value, built on first use and kept with the value (any thread may
// build them; the index builds them before it publishes). By key: a key listed twice gives
// its later position. By content id: a content id carried twice gives its earlier position.
inline library::PositionsByKey indexByKey(const library::LibraryIndexState& timeline) {
  return timeline.indexByKey();
}
inline const QHash<QString, qsizetype>& indexByContentId(
    const library::LibraryIndexState& timeline) {
  return timeline.firstIndexByContentId();
}

}  // namespace vellora::views
