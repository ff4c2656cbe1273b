#pragma once

#include "app/kit/mg/shortcuts_sheet.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::shell {

// The keyboard-shortcuts sheet's groups: File, Edit, View, Item and Help, labelled as the menu
// entries are. The cloud trash (Control+6) and Download rows are there only while the cloud
// catalog's uploader is bound to an account.
std::vector<kit::MgShortcutGroup> shortcutHelpGroups(const QWidget* context, bool cloudBound);

// The window's Keyboard Shortcuts command: the kit's sheet with those groups, over the window
// of `context`; finishes when the sheet has closed.
QCoro::Task<> showShortcutHelp(QWidget* context, bool cloudBound);

}  // namespace vellora::shell
