#pragma once

#include "app/kit/qf/palette.h"
#include "engine/method_channel.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

// The app's side of the smaller host services: the window appearance on
// "vellora/appearance" and file copies to the system pasteboard through the pasteboard
// plug-in's channel "pasteboard". Call from the UI thread; the registry must outlive the call.

namespace vellora::library {

inline const QString kAppearanceChannel = QStringLiteral("vellora/appearance");
inline const QString kPasteboardChannel = QStringLiteral("pasteboard");

// Asks the host for the dark or light window appearance; the reply is not used. A host
// without the channel or an error reply leaves the window as it is, quietly.
QCoro::Task<> setHostAppearance(engine::ChannelRegistry* channels, kit::QfBrightness brightness);

// Puts the files on the system pasteboard as a file copy. True when the host took them;
// false after one log line on any failure.
QCoro::Task<bool> writeFilesToPasteboard(engine::ChannelRegistry* channels, QStringList paths);

// The copy action of the views.
QCoro::Task<bool> writeFilesToSystemPasteboard(engine::ChannelRegistry* channels,
                                               QStringList paths);

}  // namespace vellora::library
