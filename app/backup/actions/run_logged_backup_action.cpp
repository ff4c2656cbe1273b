/*
 * Awaits the given action inside a try block, so a std::exception thrown while starting it or
 * running it ends as one log line.
 */
#include "app/backup/actions/run_logged_backup_action.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

namespace vellora::backup {

QCoro::Task<> runLoggedBackupAction(QString name, std::function<QCoro::Task<>()> action) {
  try {
    auto running = action();
    co_await running;
  } catch (const std::exception& error) {
    core::logLine(u"backup", name + QStringLiteral(" falhou: ") + core::errorTypeName(error));
  }
}

}  // namespace vellora::backup
