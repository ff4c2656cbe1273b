#pragma once

#include "app/library/media_entry.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::views {

// Content id by library item key, from the media fingerprint rows. Built once per change of
// those rows and then read by every merge of the timeline, which looks up each of up to a
// million items: the keys are kept packed (a library id as its 16 bytes) in one flat table
// and the content ids as UTF-8 in one buffer, so that a lookup makes no string and hashes no
// text. Filled by one thread, then shared read-only.
class ContentIdIndex {
 public:
  ContentIdIndex() = default;
  explicit ContentIdIndex(const QHash<QString, QString>& byKey);

  void reserve(std::size_t count);
  // Sets the content id of `key`, replacing the one it had.
  void insert(QStringView key, QStringView contentId);

  std::size_t size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.empty(); }

  // The content id of `item`'s key as UTF-8 (valid as long as this index), or none.
  std::optional<std::string_view> find(const library::MediaEntry& item) const;
  // The content id of `key`; empty when it has none.
  QString value(QStringView key) const;

 private:
  struct Entry {
    library::ItemKey key;
    std::uint32_t offset = 0;  // of the content id in contentIds_
    std::uint32_t length = 0;
  };

  // The slot that holds `key`'s entry, or the empty slot where it would go.
  std::size_t slotOf(const library::ItemKey& key) const;
  void grow(std::size_t slotCount);
  std::string_view contentIdAt(const Entry& entry) const {
    return std::string_view(contentIds_).substr(entry.offset, entry.length);
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // entry index + 1; 0: empty. A power of two in size.
  std::string contentIds_;
};

}  // namespace vellora::views
