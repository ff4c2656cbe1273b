#pragma once

class QWidget;

namespace vellora::kit {

// Keeps a widget and everything below it away from screen readers while `hidden` holds: its
// accessible interface reports no children and the invisible state. Decorations (weekday
// initials, skeletons) and pages sliding out use it. Widgets of a class with its own
// accessible interface are left as they are. UI thread only.
void setHiddenFromScreenReaders(QWidget* widget, bool hidden = true);
bool isHiddenFromScreenReaders(const QWidget* widget);

}  // namespace vellora::kit
