#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

// Where the texts of the listing's items live: UTF-8 packed one after another in blocks that
// many items share, and the few values that recur (mime types, root ids) kept once each, so
// that a library of a million items does not hold a million strings.

namespace vellora::library {

// A block of packed UTF-8 texts, counted by the items that refer to it. Bytes once written
// never move or change, so a block may be read on any thread while its maker appends.
class TextBlock {
 public:
  static TextBlock* make(std::uint32_t capacity);
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept;
  std::string_view text(std::uint32_t offset, std::uint32_t length) const {
    return {data() + offset, length};
  }
  std::uint32_t room() const { return capacity_ - used_; }
  // Copies `bytes` to the end; the caller made sure that they fit. Answers their offset.
  std::uint32_t append(std::string_view bytes);

 private:
  explicit TextBlock(std::uint32_t capacity) : capacity_(capacity) {}
  char* data() { return reinterpret_cast<char*>(this + 1); }
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }

  std::atomic<std::int32_t> refs_{0};
  std::uint32_t used_ = 0;
  std::uint32_t capacity_;
};

// A counted reference to a block (or none).
class TextBlockRef {
 public:
  TextBlockRef() = default;
  explicit TextBlockRef(TextBlock* block) : block_(block) {
    if (block_) block_->retain();
  }
  TextBlockRef(const TextBlockRef& other) : TextBlockRef(other.block_) {}
  TextBlockRef(TextBlockRef&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  TextBlockRef& operator=(const TextBlockRef& other) {
    TextBlockRef copy(other);
    std::swap(block_, copy.block_);
    return *this;
  }
  TextBlockRef& operator=(TextBlockRef&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~TextBlockRef() {
    if (block_) block_->release();
  }
  TextBlock* get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  TextBlock* block_ = nullptr;
};

// Packs the texts of many items into blocks that grow as it goes (up to 256 KiB each), so
// that a few items take a small block and a whole load wastes at most the end of its last
// one. One thread at a time.
class TextPacker {
 public:
  struct Placed {
    TextBlockRef block;
    std::uint32_t offsets[3] = {0, 0, 0};
  };
  // Places up to three texts in one block, in the order given.
  Placed place(std::initializer_list<std::string_view> texts);

 private:
  TextBlockRef current_;
  std::uint32_t nextCapacity_ = 1024;
};

// The recurring values of the items, each kept once for the process and named by a small
// number (0 stands for none). Safe on any thread.
enum class InternedKind { mime, root };
std::uint16_t internText(InternedKind kind, std::string_view utf8);
QString internedText(InternedKind kind, std::uint16_t id);

}  // namespace vellora::library
