#pragma once

// The account's devices of this app, by id: what the presence step checks presence marks
// against.

#include "app/cloud/account/account_device.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::backup {

// Answers the ids of the account's devices, or none when they are not known.
using DeviceIdProvider = std::function<QCoro::Task<std::optional<QSet<QString>>>()>;

// The ids of the listed devices whose app id is "vellora"; none when the listing fails (logged
// "backup: a lista de aparelhos não veio: " and the error's type).
QCoro::Task<std::optional<QSet<QString>>> listBackupDevices(
    std::function<QCoro::Task<QList<cloud::AccountDevice>>()> listDevices);

}  // namespace vellora::backup
