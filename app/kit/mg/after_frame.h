#pragma once

#include <QWidget>

#include <functional>

namespace vellora::kit {

// Runs `step` once, after the next frame of `widget`'s window has been drawn: for steps that
// must wait for the layout or for what the frame shows (a focus request, a state change that
// the first frame must not show yet). The widget is marked for repainting, so that frame
// comes. A widget that is not on screen draws no frame: the step then runs on the next turn
// of the event loop, as it does when the widget is hidden before its frame. Nothing runs when
// the widget is destroyed first. UI thread only.
void runAfterFrame(QWidget* widget, std::function<void()> step);

}  // namespace vellora::kit
