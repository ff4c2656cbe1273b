#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>

namespace vellora::database {

// The most values one statement names in an IN (...) list.
inline constexpr std::size_t kChunkSize = 500;

// Consecutive slices of a contiguous list, each of kChunkSize elements, the last one
// shorter; an empty list yields nothing. Slices are views made only as the loop asks for
// them: the list must outlive the loop.
template <typename T>
class ChunkedList {
 public:
  explicit ChunkedList(std::span<const T> all) : all_(all) {}

  class Iterator {
   public:
    using value_type = std::span<const T>;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(std::span<const T> all, std::size_t start) : all_(all), start_(start) {}
    std::span<const T> operator*() const {
      return all_.subspan(start_, std::min(kChunkSize, all_.size() - start_));
    }
    Iterator& operator++() {
      start_ = std::min(start_ + kChunkSize, all_.size());
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return start_ == other.start_; }

   private:
    std::span<const T> all_;
    std::size_t start_ = 0;
  };

  Iterator begin() const { return Iterator(all_, 0); }
  Iterator end() const { return Iterator(all_, all_.size()); }

 private:
  std::span<const T> all_;
};

template <typename Container>
auto chunkList(const Container& list) {
  using T = std::remove_cvref_t<decltype(*std::data(list))>;
  return ChunkedList<T>(std::span<const T>(std::data(list), std::size(list)));
}

}  // namespace vellora::database
