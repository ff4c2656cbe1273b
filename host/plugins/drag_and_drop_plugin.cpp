#include "host/plugins/plugins.h"

namespace vellora::host::plugins {

// Files dragged in from the file manager reach the window's widgets through Qt's own drag and
// drop (text/uri-list), which the kit's MgFileDropTarget turns into entry, exit and drop reports
// with each entry's path, kind and the drop position. Nothing crosses a channel, so the role
// keeps its registration key and order and publishes nothing.
void registerDragAndDrop(engine::PluginRegistrar*) {}

}  // namespace vellora::host::plugins
