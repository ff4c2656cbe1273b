#pragma once

#include <QThreadPool>

#include <utility>

namespace vellora::views {

// Lets go of a value on a pool thread: when it held the last reference to a list of a million
// items, the freeing is no work for the UI thread. Copies of the value elsewhere keep it.
template <typename T>
void releaseLater(QThreadPool* pool, T value) {
  pool->start([value = std::move(value)]() mutable { value = T(); });
}

}  // namespace vellora::views
