/*
 * Stores the texts of items in shared, counted blocks and keeps recurring values once per process
 * under small numbers. TextPacker::place fills its current block through append and starts a
 * larger one when the next texts do not fit. Interning is separate from the blocks: internText
 * turns a value into a number and internedText turns it back, both under the lock of that kind's
 * table.
 */
#include "app/library/media_entry_texts.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace vellora::library {

namespace {

// Stops the doubling of block sizes, though a single placement larger than this still gets a block
// that holds it.
constexpr std::uint32_t kLargestBlock = 256 * 1024;

}  // namespace

// Header and bytes share one malloc, so release must pair the destructor with free. The count
// starts at zero: a TextBlockRef has to take the block.
TextBlock* TextBlock::make(std::uint32_t capacity) {
  void* memory = std::malloc(sizeof(TextBlock) + capacity);
  if (!memory) throw std::bad_alloc();
  return new (memory) TextBlock(capacity);
}

void TextBlock::release() noexcept {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    this->~TextBlock();
    std::free(this);
  }
}

std::uint32_t TextBlock::append(std::string_view bytes) {
  const std::uint32_t at = used_;
  // An empty view may have a null pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(data() + at, bytes.data(), bytes.size());
  used_ += std::uint32_t(bytes.size());
  return at;
}

TextPacker::Placed TextPacker::place(std::initializer_list<std::string_view> texts) {
  std::size_t total = 0;
  for (std::string_view text : texts) total += text.size();
  if (!current_ || current_.get()->room() < total) {
    // Blocks grow so that a handful of items stay small and a long load makes few blocks.
    const std::uint32_t capacity = std::max<std::uint32_t>(nextCapacity_, std::uint32_t(total));
    // Drops only the packer's own reference; items placed earlier keep the old block alive.
    current_ = TextBlockRef(TextBlock::make(capacity));
    nextCapacity_ = std::min(kLargestBlock, nextCapacity_ * 2);
  }
  Placed placed;
  placed.block = current_;
  std::size_t i = 0;
  for (std::string_view text : texts) placed.offsets[i++] = current_.get()->append(text);
  return placed;
}

namespace {

struct InternTable {
  std::mutex lock;
  std::vector<QString> texts{QString()};  // 0: none
  QHash<QByteArray, std::uint16_t> ids;
};

InternTable& table(InternedKind kind) {
  static InternTable mimes;
  static InternTable roots;
  return kind == InternedKind::mime ? mimes : roots;
}

}  // namespace

std::uint16_t internText(InternedKind kind, std::string_view utf8) {
  // Each thread remembers the few values it met last, so that a page of rows seldom takes
  // the lock.
  struct Recent {
    InternedKind kind;
    std::string text;
    std::uint16_t id;
  };
  thread_local std::vector<Recent> recent;
  for (const Recent& r : recent) {
    // A number never changes its value once given, so these copies need no refresh.
    if (r.kind == kind && r.text == utf8) return r.id;
  }
  InternTable& t = table(kind);
  std::uint16_t id = 0;
  {
    const std::scoped_lock guard(t.lock);
    const QByteArray bytes(utf8.data(), qsizetype(utf8.size()));
    const auto found = t.ids.constFind(bytes);
    if (found != t.ids.cend()) {
      id = *found;
    } else if (t.texts.size() < 0xFFFF) {
      // The number is the index in `texts`, so both containers must grow together under the lock.
      id = std::uint16_t(t.texts.size());
      t.texts.push_back(QString::fromUtf8(bytes));
      t.ids.insert(bytes, id);
    } else {
      return 0;  // 65,535 distinct values: none has come close
    }
  }
  if (recent.size() == 16) recent.erase(recent.begin());
  recent.push_back({kind, std::string(utf8), id});
  return id;
}

QString internedText(InternedKind kind, std::uint16_t id) {
  if (id == 0) return {};
  InternTable& t = table(kind);
  const std::scoped_lock guard(t.lock);
  // The string is copied while the lock is held, because another thread's push_back may move the
  // vector's elements.
  return id < t.texts.size() ? t.texts[id] : QString();
}

}  // namespace vellora::library
