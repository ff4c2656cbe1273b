#pragma once

#include "app/kit/mg/grid_layout.h"
#include "app/kit/mg/hardware_keyboard.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace vellora::kit::testing {

// A grid layout made by hand: one day header (44 px) before each day, then that day's rows of
// the given lengths, each `tile` px tall plus the 2 px gap.
inline std::shared_ptr<const GridLayout> layoutOfDays(std::initializer_list<std::vector<int>> days,
                                                      double tile = 100, bool headers = true) {
  auto layout = std::make_shared<GridLayout>();
  layout->tileExtent = tile;
  double y = 0;
  std::int32_t item = 0;
  for (const std::vector<int>& rows : days) {
    std::int32_t dayCount = 0;
    for (int n : rows) dayCount += n;
    if (headers) {
      layout->entries.push_back({GridLayoutEntry::Kind::header, item, dayCount});
      layout->offsets.push_back(y);
      y += 44;
    }
    for (int n : rows) {
      const auto entry = static_cast<std::int32_t>(layout->entries.size());
      layout->entries.push_back({GridLayoutEntry::Kind::row, item, n});
      layout->offsets.push_back(y);
      for (int i = 0; i < n; ++i) layout->rowOfItem.push_back(entry);
      item += n;
      y += tile + 2;
    }
  }
  layout->offsets.push_back(y);
  return layout;
}

// A keyboard state holding the given keys, installed as the current one while it lives.
class FakeKeyboard final : public HardwareKeyboard {
 public:
  explicit FakeKeyboard(QSet<LogicalKey> held = {}) : held(std::move(held)) { setCurrent(this); }
  ~FakeKeyboard() override { setCurrent(nullptr); }
  QSet<LogicalKey> logicalKeysPressed() const override { return held; }
  QSet<LogicalKey> held;
};

}  // namespace vellora::kit::testing
