/*
 * Keeps a grid's selected keys with their anchor and focus, and finds keys by their place in
 * display order. The changing methods work out a new state and pass it to setSelection, which
 * compares it with the current one and emits only on a difference. focusOrExtend alone writes a
 * field directly, when it fills in a missing anchor.
 */
#include "app/kit/mg/selection_model.h"

#include <algorithm>

namespace vellora::kit {

qsizetype ItemKeyOrder::indexOf(const QString& key) const {
  if (const std::optional<qsizetype> mapped = mappedIndexOf(key)) return *mapped;
  const qsizetype n = count();
  for (qsizetype i = 0; i < n; ++i) {
    if (keyAt(i) == key) return i;
  }
  return -1;
}

std::optional<qsizetype> ItemKeyList::mappedIndexOf(const QString& key) const {
  const auto found = indexOfKey_.constFind(key);
  if (found == indexOfKey_.constEnd()) return std::nullopt;
  return *found;
}

SelectionModel::SelectionModel(QObject* parent) : QObject(parent) {}

void SelectionModel::setSelection(QSet<QString> keys, std::optional<QString> anchor,
                                  std::optional<QString> focus, Keep keep) {
  // A kept field overrides whatever the caller passed for it.
  if (keep.anchor) anchor = anchor_;
  if (keep.focus) focus = focus_;
  // QSet's == answers at once for the same shared data or a different size.
  if (keys == selected_ && anchor == anchor_ && focus == focus_) return;
  selected_ = std::move(keys);
  anchor_ = std::move(anchor);
  focus_ = std::move(focus);
  // Emitted last, so listeners read all three new fields.
  emit changed();
}

void SelectionModel::selectOnly(const QString& key) {
  setSelection(QSet<QString>{key}, key, key);
}

bool SelectionModel::containsAll(const QStringList& keys) const {
  // all_of would answer true for an empty list.
  if (keys.isEmpty()) return false;
  return std::all_of(keys.begin(), keys.end(),
                     [this](const QString& key) { return selected_.contains(key); });
}

void SelectionModel::setSelected(const QStringList& keys, bool selected) {
  QSet<QString> next = selected_;
  for (const QString& key : keys) {
    if (selected) {
      next.insert(key);
    } else {
      next.remove(key);
    }
  }
  setSelection(std::move(next), {}, {}, {.anchor = true, .focus = true});
}

void SelectionModel::selectRange(const QString& key, const ItemKeyOrder& items) {
  const std::optional<QString> base = anchor_ ? anchor_ : focus_;
  const qsizetype keyIndex = items.indexOf(key);
  if (keyIndex < 0) return;
  const qsizetype baseIndex = base ? items.indexOf(*base) : -1;
  if (baseIndex < 0) {
    selectOnly(key);
    return;
  }
  // The range runs either way. With keys a to e, anchor d and key b, the indexes 3 and 1 select b,
  // c and d; d stays the anchor and b gets the focus.
  const qsizetype from = std::min(baseIndex, keyIndex);
  const qsizetype to = std::max(baseIndex, keyIndex);
  QSet<QString> range;
  range.reserve(to - from + 1);
  for (qsizetype i = from; i <= to; ++i) range.insert(items.keyAt(i));
  setSelection(std::move(range), base, key);
}

void SelectionModel::focusOrExtend(const QString& key, bool extend, const ItemKeyOrder& items) {
  if (!extend) {
    setSelection(selected_, std::nullopt, key, {.anchor = true});
    return;
  }
  // With no focus either, the key is its own base and the range holds just that key.
  if (!anchor_) anchor_ = focus_ ? focus_ : key;
  selectRange(key, items);
}

}  // namespace vellora::kit
