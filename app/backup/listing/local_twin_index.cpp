/*
 * Each unhashed item is counted in one of two maps, by millisecond or by whole second, and a cloud
 * record is looked up in the map that its own time selects. Whole-second times are less telling,
 * so they match only when unique on both sides.
 */
#include "app/backup/listing/local_twin_index.h"

#include <functional>

namespace vellora::backup {

std::size_t TwinKeyHash::operator()(const TwinKey& key) const noexcept {
  std::size_t h = std::hash<qint64>()(key.time);
  h = h * 0x9e3779b97f4a7c15ull + std::hash<qint64>()(key.width);
  return h * 0x9e3779b97f4a7c15ull + std::hash<qint64>()(key.height);
}

void LocalTwinIndex::add(const library::MediaEntry& item) {
  std::optional<qint64> time = item.takenAtMs();
  if (!time) time = item.takenMs();
  if (!time) return;
  if (isWholeSecond(*time)) {
    // 5000 ms is counted here as second 5, while 5250 ms goes to exact_ unchanged.
    ++bySecond_[{*time / 1000, item.width(), item.height()}];
  } else {
    ++exact_[{*time, item.width(), item.height()}];
  }
}

bool LocalTwinIndex::isTwin(const database::CatalogMedia& record,
                            const TwinCounts& cloudCounts) const {
  if (isEmpty()) return false;
  if (!isWholeSecond(record.takenAt)) {
    return exact_.contains({record.takenAt, record.width, record.height});
  }
  const TwinKey key{record.takenAt / 1000, record.width, record.height};
  const auto local = bySecond_.find(key);
  // Two local items in the same second and size leave open which one the record stands for, so it
  // is no twin.
  if (local == bySecond_.end() || local->second != 1) return false;
  const auto cloud = cloudCounts.find(key);
  return cloud != cloudCounts.end() && cloud->second == 1;
}

}  // namespace vellora::backup
