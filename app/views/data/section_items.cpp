/*
 * Gives each list handed in the next number of a shared atomic counter, from 1.
 */
#include "app/views/data/section_items.h"

#include <atomic>

namespace vellora::views {
namespace {

std::atomic<std::uint64_t> lastListId{0};

}  // namespace

SectionItems::SectionItems(library::IndexItemList list)
    : list_(std::move(list)), listId_(++lastListId) {}

}  // namespace vellora::views
