/*
 * Picks what a section shows from its state, and supplies the message of an empty section and the
 * key that names its grid. The functions keep nothing between calls, so equal arguments give equal
 * kinds and keys.
 */
#include "app/views/section/section_content.h"

#include "app/l10n/app/app_localizations.h"

namespace vellora::views {

SectionContentKind sectionContentKind(const LibraryViewState& state,
                                      const SectionContentContext& context) {
  // The order of the tests is the rule: a failure hides even items that were already read.
  if (state.failed) return SectionContentKind::failed;
  if (!state.loaded) return SectionContentKind::skeleton;
  // Items show as soon as there are some, even while state.complete is still false.
  if (!state.items.empty()) return SectionContentKind::grid;
  const SectionKind kind = state.section.kind();
  if (kind == SectionKind::calendar) return SectionContentKind::emptyDay;
  // Tested after the calendar, so an empty day reads as an empty day even under a filter.
  if (isFilterActive(state.filter)) return SectionContentKind::noMatch;
  if (context.showSkeletonWhenEmpty) return SectionContentKind::skeleton;
  // The cloud catalog may still bring the timeline's first items.
  if (kind == SectionKind::timeline && context.cloudCatalogActive && !state.complete) {
    return SectionContentKind::skeleton;
  }
  return SectionContentKind::empty;
}

SectionEmptyMessage sectionEmptyMessage(const l10n::AppLocalizations& texts, SectionKind kind,
                                        bool hasFolders) {
  using kit::QfIcons;
  switch (kind) {
    case SectionKind::folder:
      return {QfIcons::folder, texts.folderEmptyTitle(), texts.folderEmptyMessage()};
    case SectionKind::album:
      return {QfIcons::album, texts.albumEmptyTitle(), texts.albumEmptyMessage()};
    case SectionKind::hidden:
      return {QfIcons::lock, texts.hiddenEmptyTitle(), texts.hiddenEmptyMessage()};
    case SectionKind::videos:
      return {QfIcons::videoCamera, texts.videosEmptyTitle(), texts.videosEmptyMessage()};
    case SectionKind::favourites:
      return {QfIcons::heart, texts.favoritesEmptyTitle(), texts.favoritesEmptyMessage()};
    case SectionKind::cloudTrash:
      return {QfIcons::trashCan, texts.cloudTrashEmptyTitle(), texts.cloudTrashEmptyMessage()};
    // Only the timeline is meant to reach the lines below, since sectionContentKind answers
    // emptyDay for a calendar without items.
    case SectionKind::timeline:
    case SectionKind::calendar:
      break;
  }
  if (hasFolders) return {QfIcons::folder, texts.noItemsYetTitle(), texts.noItemsYetMessage()};
  return {QfIcons::image, texts.welcomeTitle(), texts.welcomeMessage(), true};
}

QString sectionGridKey(const LibraryViewState& state, const QDate& selectedDay) {
  QString key = QStringLiteral("grid-") + state.section.id() + QLatin1Char('-');
  if (state.section.kind() == SectionKind::calendar) {
    // 5 March 2024 ends the key with 2024-03-05T00:00:00, so each day gets its own grid.
    key += selectedDay.startOfDay().toString(Qt::ISODate);
  }
  return key;
}

}  // namespace vellora::views
