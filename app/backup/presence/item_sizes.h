#pragma once

// The size in bytes of every library item by item id, as queue planning reads it. The presence
// step asks it only when deciding departures. Planning's own reader answers for it once it is
// built; until then the app hands in the library's query (ItemSizesOf). UI thread only.

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace vellora::backup {

class ItemSizeSource {
 public:
  virtual ~ItemSizeSource() = default;
  virtual QCoro::Task<QHash<QString, qint64>> itemSizes() = 0;
};

// The sizes as a function answers them (the library service's query).
class ItemSizesOf final : public ItemSizeSource {
 public:
  explicit ItemSizesOf(std::function<QCoro::Task<QHash<QString, qint64>>()> read)
      : read_(std::move(read)) {}
  QCoro::Task<QHash<QString, qint64>> itemSizes() override { return read_(); }

 private:
  std::function<QCoro::Task<QHash<QString, qint64>>()> read_;
};

}  // namespace vellora::backup
