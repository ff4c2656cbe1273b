#include "app/shell/client_identity.h"

#ifndef VELLORA_APP_VERSION
#error "the build gives this file the project's version"
#endif

namespace vellora::shell {

ClientIdentity::ClientIdentity(std::optional<QString> computerName)
    : computerName_(std::move(computerName)) {}

const QString& ClientIdentity::appVersion() const {
  // The project's version in CMakeLists.txt, given to this file alone by the build.
#define VELLORA_TEXT(x) #x
#define VELLORA_TEXT_OF(x) VELLORA_TEXT(x)
  static const QString version = QStringLiteral(VELLORA_TEXT_OF(VELLORA_APP_VERSION));
  return version;
}

}  // namespace vellora::shell
