/*
 * Runs the album actions for the library window and then moves its navigation to match the
 * outcome. The window and the navigation are held weakly and tested after the wait, because either
 * may be destroyed while the action runs.
 */
#include "app/views/albums/album_window_steps.h"

#include "app/shell/section_navigation.h"
#include "app/views/albums/album_actions.h"

namespace vellora::views {

QCoro::Task<std::optional<qint64>> createAlbumFromWindow(
    AlbumActions& actions, QPointer<QWidget> context, QPointer<shell::SectionNavigation> navigation,
    std::vector<library::MediaEntry> entries) {
  // Noted before the entries are moved into the action.
  const bool fromNothing = entries.empty();
  const std::optional<qint64> made = co_await actions.createAlbum(context, std::move(entries));
  if (made && fromNothing && context && navigation)
    navigation->selectSection(shell::LibrarySection::album(*made));
  co_return made;
}

QCoro::Task<bool> deleteAlbumFromWindow(AlbumActions& actions, QPointer<QWidget> context,
                                        QPointer<shell::SectionNavigation> navigation,
                                        AlbumSummary album) {
  const qint64 id = album.id;
  const bool deleted = co_await actions.deleteAlbum(context, std::move(album));
  // The section is read after the wait, so a user who has meanwhile gone elsewhere stays there.
  if (deleted && context && navigation &&
      navigation->currentSection() == shell::LibrarySection::album(id)) {
    navigation->selectSection(shell::LibrarySection());
  }
  co_return deleted;
}

}  // namespace vellora::views
