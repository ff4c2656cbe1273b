#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::shell {

// Asks the device-information facility for the computer's name; throws when it cannot.
using DeviceNameReader = std::function<QString()>;

// The machine's host name (QSysInfo); throws when it has none.
QString systemDeviceName();

// The computer's name, asked of `reader` once per process: later calls answer the first
// call's result. A failure is logged ("aparelho: falha ao ler o nome do computador: " and the
// error's type) and answers none. UI thread.
QCoro::Task<std::optional<QString>> readComputerName(DeviceNameReader reader = systemDeviceName);

// What the start-up read (none before, or when the name could not be read).
std::optional<QString> computerName();
void setComputerName(std::optional<QString> name);

// Lets the next readComputerName ask the facility again (tests).
void forgetComputerName();

}  // namespace vellora::shell
