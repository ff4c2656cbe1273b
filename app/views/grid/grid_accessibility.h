#pragma once

class QWidget;

namespace vellora::views {

// The screen reader sees a grid's viewport as a list whose children are, in reading order, the
// day headers in view (headings keyed "desktop-grid-day-" + the day key, read by their title;
// the pinned copy is not listed) and the tiles in view, keyed "desktop-tile-" followed by the
// item key (the text QAccessible::UserText), each read by its tile label, selected and focused
// as the tile shows, with a press action that opens the item. Installs the factory once for the
// process.
void installGridAccessibility();

// Tells an active screen reader that the tiles in view changed.
void tilesShownChanged(QWidget* viewport);

}  // namespace vellora::views
