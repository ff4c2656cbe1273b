#pragma once

#include "app/kit/qf/icons.h"
#include "app/views/state/library_view_state.h"

#include <QString>

#include <optional>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// What the centre of the window shows for a section, in the order the cases are tried.
enum class SectionContentKind {
  failed,    // the library could not be read: a retry
  skeleton,  // still loading, or empty while the library is still being read
  grid,      // the items
  emptyDay,  // the calendar's day has no items
  noMatch,   // the filter lets nothing through: a way to clear it
  empty,     // the section's own empty message
};

// What decides the content besides the section's state.
struct SectionContentContext {
  bool hasFolders = false;
  bool showSkeletonWhenEmpty = false;  // the library has folders and is still reading them
  bool cloudCatalogActive = false;
};

SectionContentKind sectionContentKind(const LibraryViewState& state,
                                      const SectionContentContext& context);

// Whether a filter narrows what a section shows (any field off its default).
inline bool isFilterActive(const TimelineFilter& filter) {
  return !filter.isDefault();
}

// The message of an empty section: icon, title, text, and whether it offers to add a folder
// (only the timeline of a library without folders).
struct SectionEmptyMessage {
  kit::QfIcons icon = kit::QfIcons::image;
  QString title;
  QString message;
  bool addFolder = false;

  bool operator==(const SectionEmptyMessage&) const = default;
};

SectionEmptyMessage sectionEmptyMessage(const l10n::AppLocalizations& texts, SectionKind kind,
                                        bool hasFolders);

// The key of a section's grid: "grid-", the section's stored id, "-", and for the calendar the
// selected day's start as a date-time text. A new key is a new grid (scroll position and
// layout start afresh).
QString sectionGridKey(const LibraryViewState& state, const QDate& selectedDay);

}  // namespace vellora::views
