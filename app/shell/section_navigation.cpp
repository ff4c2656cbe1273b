/*
 * Holds the window's navigation state and emits changed() only after the fields are stored, so a
 * listener can read the new values straight from its slot.
 */
#include "app/shell/section_navigation.h"

namespace vellora::shell {

void SectionNavigation::selectSection(const LibrarySection& section) {
  if (section == current_ && !openItem_) return;
  current_ = section;
  // Both fields change before the single signal; no listener sees the new section with the old
  // item.
  openItem_.reset();
  emit changed();
}

void SectionNavigation::setOpenItem(const QString& itemKey) {
  if (openItem_ == itemKey) return;
  openItem_ = itemKey;
  emit changed();
}

void SectionNavigation::clearOpenItem() {
  if (!openItem_) return;
  openItem_.reset();
  emit changed();
}

std::optional<QString> SectionNavigation::rememberedFocus(const LibrarySection& section) const {
  const auto it = focus_.constFind(section);
  if (it == focus_.cend()) return std::nullopt;
  return *it;
}

void SectionNavigation::setRememberedFocus(const LibrarySection& section,
                                           std::optional<QString> itemKey) {
  // Storing none erases the entry, so rememberedFocus() answers none again.
  if (itemKey) {
    focus_.insert(section, *itemKey);
  } else {
    focus_.remove(section);
  }
}

}  // namespace vellora::shell
