#pragma once

#include "engine/method_channel.h"

#include <QStringList>

class QMimeData;

namespace vellora::host::plugins {

// The pasteboard plug-in's channel "pasteboard". "writeFiles" with a list of file paths puts
// them on the system clipboard as a file copy (text/uri-list and the file managers'
// "x-special/gnome-copied-files") and replies null; an argument that is not a non-empty list
// of non-empty texts gets the error "args"; other methods are not implemented. UI thread.
void handlePasteboardCall(const engine::MethodCall& call, const engine::MethodResult& result);

// What "writeFiles" puts on the clipboard for these paths (the caller owns it).
QMimeData* filesMimeData(const QStringList& paths);

}  // namespace vellora::host::plugins
