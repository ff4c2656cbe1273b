#pragma once

// Tells whether a cloud record stands for a library item that has no content id yet (a file not
// hashed so far), by taken time and size, so that the timeline does not show it twice. Counts
// built in one pass over the listing; then read-only, any thread.

#include "app/database/catalog_records.h"
#include "app/library/media_entry.h"

#include <QtGlobal>

#include <cstddef>
#include <unordered_map>

namespace vellora::backup {

// A taken time (milliseconds or whole seconds) with the displayed width and height.
struct TwinKey {
  qint64 time = 0;
  qint64 width = 0;
  qint64 height = 0;
  friend bool operator==(const TwinKey&, const TwinKey&) = default;
};

struct TwinKeyHash {
  std::size_t operator()(const TwinKey& key) const noexcept;
};

using TwinCounts = std::unordered_map<TwinKey, int, TwinKeyHash>;

// Whether a time in epoch milliseconds is a whole second.
inline bool isWholeSecond(qint64 ms) {
  return ms % 1000 == 0;
}

class LocalTwinIndex {
 public:
  // Counts a library item without a content id: by its explicit UTC time when set, else its
  // taken time; items without any time are not counted.
  void add(const library::MediaEntry& item);

  // Whether `record` is a local twin; `cloudCounts` counts, per whole second and size, the
  // whole-second cloud records that no library item holds.
  bool isTwin(const database::CatalogMedia& record, const TwinCounts& cloudCounts) const;

  bool isEmpty() const { return exact_.empty() && bySecond_.empty(); }

 private:
  TwinCounts exact_;
  TwinCounts bySecond_;
};

}  // namespace vellora::backup
