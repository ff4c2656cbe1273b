#pragma once

class QWidget;

namespace vellora::views {

// The screen reader sees a grid's viewport as a list whose children are the tiles in view,
// keyed "desktop-tile-" followed by the item key (the text QAccessible::UserText), each read by
// its tile label, selected and focused as the tile shows, with a press action that opens the
// item. Installs the factory once for the process.
void installGridAccessibility();

// Tells an active screen reader that the tiles in view changed.
void tilesShownChanged(QWidget* viewport);

}  // namespace vellora::views
