#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellora::backup {

// Runs one of the user's backup actions (pause, resume, send now …) to its end; a failure is
// logged "backup: <name> falhou: <type>" and goes no further, since the screens that start
// these actions show their outcome through the backup status. UI thread only.
QCoro::Task<> runLoggedBackupAction(QString name, std::function<QCoro::Task<>()> action);

}  // namespace vellora::backup
