/*
 * Keeps two process-wide values that do not feed each other: the reader's answer, asked for once,
 * and the name the start-up stores for others to read. No lock protects them, so they belong to
 * one thread.
 */
#include "app/shell/computer_name.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <QSysInfo>

#include <stdexcept>

namespace vellora::shell {
namespace {

struct ComputerNameState {
  bool asked = false;
  std::optional<QString> answer;
  std::optional<QString> stored;
};

ComputerNameState& state() {
  static ComputerNameState s;
  return s;
}

class NoHostName : public std::runtime_error {
 public:
  NoHostName() : std::runtime_error("the machine has no host name") {}
};

}  // namespace

QString systemDeviceName() {
  const QString name = QSysInfo::machineHostName();
  if (name.isEmpty()) throw NoHostName();
  return name;
}

QCoro::Task<std::optional<QString>> readComputerName(DeviceNameReader reader) {
  ComputerNameState& s = state();
  if (!s.asked) {
    // Set before the reader runs, so a failure counts as an answer too: later calls return none
    // without asking again.
    s.asked = true;
    try {
      s.answer = reader();
    } catch (const std::exception& error) {
      core::logLine(u"aparelho", QStringLiteral("falha ao ler o nome do computador: ") +
                                     core::errorTypeName(error));
      s.answer.reset();
    }
  }
  co_return s.answer;
}

std::optional<QString> computerName() {
  return state().stored;
}

void setComputerName(std::optional<QString> name) {
  // readComputerName does not fill this value; whoever awaits it has to store the result here.
  state().stored = std::move(name);
}

void forgetComputerName() {
  // Clears the stored name as well as the reader's answer.
  state() = ComputerNameState{};
}

}  // namespace vellora::shell
