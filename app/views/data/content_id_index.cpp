/*
 * A hash table from item key to content id, with open addressing and linear probing. entries_
 * holds the keys with offset and length of their ids, whose UTF-8 bytes are appended to
 * contentIds_. slots_ holds an entry's index plus one, and 0 marks a free slot. The slot count is
 * a power of two, so a mask replaces the modulo.
 */
#include "app/views/data/content_id_index.h"

#include <algorithm>

namespace vellora::views {

namespace {

bool sameItemKey(const library::ItemKey& a, const library::ItemKey& b) {
  if (a.packed != b.packed || a.hash != b.hash) return false;
  return a.packed ? a.id == b.id : a.text == b.text;
}

}  // namespace

ContentIdIndex::ContentIdIndex(const QHash<QString, QString>& byKey) {
  reserve(std::size_t(byKey.size()));
  for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) insert(it.key(), it.value());
}

void ContentIdIndex::reserve(std::size_t count) {
  entries_.reserve(count);
  // At least two slots per entry: a count of 100 doubles 16 up to 256, the first size not below
  // 200.
  std::size_t wanted = 16;
  while (wanted < count * 2) wanted *= 2;
  if (wanted > slots_.size()) grow(wanted);
}

// Returns the key's slot, or the free slot where it belongs. Needs a non-empty table with a free
// slot, or the probe would not end; insert() ensures both by growing first.
std::size_t ContentIdIndex::slotOf(const library::ItemKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = key.hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = slots_[at];
    if (held == 0 || sameItemKey(entries_[held - 1].key, key)) return at;
  }
}

void ContentIdIndex::grow(std::size_t slotCount) {
  slots_.assign(slotCount, 0);
  const std::size_t mask = slotCount - 1;
  // Held keys are already distinct, so reinserting looks only for a free slot and compares no
  // keys.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t at = entries_[i].key.hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = std::uint32_t(i + 1);
  }
}

void ContentIdIndex::insert(QStringView key, QStringView contentId) {
  // Keeps the table at most half full: 16 slots take 8 entries, and the ninth (18 > 16) grows it
  // to 32.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow(std::max<std::size_t>(16, slots_.size() * 2));
  const QByteArray id = contentId.toUtf8();
  Entry entry{library::ItemKey::of(key), std::uint32_t(contentIds_.size()),
              std::uint32_t(id.size())};
  contentIds_.append(id.constData(), std::size_t(id.size()));
  const std::size_t at = slotOf(entry.key);
  // A key inserted again replaces its entry, so the last content id wins; the earlier bytes stay
  // in contentIds_.
  if (slots_[at] != 0) {
    entries_[slots_[at] - 1] = std::move(entry);
    return;
  }
  entries_.push_back(std::move(entry));
  slots_[at] = std::uint32_t(entries_.size());
}

std::optional<std::string_view> ContentIdIndex::find(const library::MediaEntry& item) const {
  if (entries_.empty()) return std::nullopt;
  const std::size_t hash = item.keyHash();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = slots_[at];
    if (held == 0) return std::nullopt;
    const Entry& entry = entries_[held - 1];
    // Probes with the item's own hash, without building an ItemKey; comparing hashes first skips
    // most full key comparisons.
    if (entry.key.hash == hash && item.hasKey(entry.key)) return contentIdAt(entry);
  }
}

QString ContentIdIndex::value(QStringView key) const {
  // Also keeps slotOf() from running on a table that has no slots yet.
  if (entries_.empty()) return {};
  const std::uint32_t held = slots_[slotOf(library::ItemKey::of(key))];
  if (held == 0) return {};
  const std::string_view id = contentIdAt(entries_[held - 1]);
  return QString::fromUtf8(id.data(), qsizetype(id.size()));
}

}  // namespace vellora::views
