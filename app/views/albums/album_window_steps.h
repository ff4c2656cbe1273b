#pragma once

#include "app/library/media_entry.h"
#include "app/views/data/album_list.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::shell {
class SectionNavigation;
}

namespace vellora::views {

class AlbumActions;

// The library window's New Album: makes the album (with the entries, when there are any) and,
// when it was made from nothing and the window is still there, shows it. The new id or none.
QCoro::Task<std::optional<qint64>> createAlbumFromWindow(
    AlbumActions& actions, QPointer<QWidget> context, QPointer<shell::SectionNavigation> navigation,
    std::vector<library::MediaEntry> entries);

// The library window's Delete Album: when the album went, the window is still there and it
// was showing that album, the window goes back to the timeline. Whether it was deleted.
QCoro::Task<bool> deleteAlbumFromWindow(AlbumActions& actions, QPointer<QWidget> context,
                                        QPointer<shell::SectionNavigation> navigation,
                                        AlbumSummary album);

}  // namespace vellora::views
