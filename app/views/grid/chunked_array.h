#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace vellora::views {

// An immutable array of plain values held in shared chunks of 4,096, so that an array that
// goes on from another (a layout extended by a page of items) shares every chunk it does not
// change instead of copying a million values. Element access is two loads. Any thread may
// read; a Builder makes a new array.
template <typename T>
class ChunkedArray {
 public:
  static constexpr std::size_t kShift = 12;
  static constexpr std::size_t kChunk = std::size_t(1) << kShift;
  static constexpr std::size_t kMask = kChunk - 1;

  ChunkedArray() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T operator[](std::size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  T back() const { return (*this)[size_ - 1]; }
  // What the chunks hold in memory.
  std::size_t byteSize() const {
    std::size_t bytes = chunks_.capacity() * (sizeof(const T*) + sizeof(std::shared_ptr<T[]>));
    if (size_ == 0) return bytes;
    const std::size_t full = (size_ - 1) >> kShift;
    return bytes + full * kChunk * sizeof(T) + lastCapacity_ * sizeof(T);
  }

  class Builder {
   public:
    Builder() = default;
    // Goes on from the first `keep` values of `from`: whole chunks are shared, the rest copied.
    Builder(const ChunkedArray& from, std::size_t keep) {
      const std::size_t whole = keep >> kShift;
      out_.owners_.assign(from.owners_.begin(), from.owners_.begin() + long(whole));
      out_.chunks_.assign(from.chunks_.begin(), from.chunks_.begin() + long(whole));
      out_.size_ = whole << kShift;
      for (std::size_t i = out_.size_; i < keep; ++i) push(from[i]);
    }
    void reserve(std::size_t total) {
      out_.owners_.reserve((total + kMask) >> kShift);
      out_.chunks_.reserve((total + kMask) >> kShift);
    }
    void push(T value) {
      if ((out_.size_ & kMask) == 0) {
        open_ = std::shared_ptr<T[]>(new T[kChunk]);
        out_.owners_.push_back(open_);
        out_.chunks_.push_back(open_.get());
      }
      open_[out_.size_ & kMask] = value;
      ++out_.size_;
    }
    std::size_t size() const { return out_.size_; }
    // The array; a last chunk that is not full is cut to its length.
    ChunkedArray finish() {
      const std::size_t used = out_.size_ & kMask;
      if (used != 0 && open_) {
        std::shared_ptr<T[]> exact(new T[used]);
        std::memcpy(exact.get(), open_.get(), used * sizeof(T));
        out_.owners_.back() = exact;
        out_.chunks_.back() = exact.get();
        out_.lastCapacity_ = used;
      } else if (used == 0 && out_.size_ != 0) {
        out_.lastCapacity_ = kChunk;
      } else if (used != 0) {
        out_.lastCapacity_ = used;
      }
      open_.reset();
      out_.owners_.shrink_to_fit();
      out_.chunks_.shrink_to_fit();
      return std::move(out_);
    }

   private:
    ChunkedArray out_;
    std::shared_ptr<T[]> open_;
  };

 private:
  std::vector<std::shared_ptr<const T[]>> owners_;
  std::vector<const T*> chunks_;
  std::size_t size_ = 0;
  std::size_t lastCapacity_ = 0;
};

}  // namespace vellora::views
