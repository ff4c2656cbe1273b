#include "app/shell/app_plugins.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <exception>

namespace vellora::shell {

std::vector<AppPluginHalf> appPluginHalves() {
  // Qt answers each of these in process (file dialogs, standard folders, the preferences file,
  // URL opening); the sign-in, local authentication and wake-lock halves bind their services
  // when those are built. Each keeps its place in the order meanwhile.
  const auto nothingToBind = [] {};
  return {
      {QStringLiteral("file_selector"), nothingToBind},
      {QStringLiteral("google_sign_in"), nothingToBind},
      {QStringLiteral("local_auth"), nothingToBind},
      {QStringLiteral("path_provider"), nothingToBind},
      {QStringLiteral("shared_preferences"), nothingToBind},
      {QStringLiteral("url_launcher"), nothingToBind},
      {QStringLiteral("wake_lock"), nothingToBind},
  };
}

QStringList registerAppPluginHalves(const std::vector<AppPluginHalf>& halves) {
  QStringList registered;
  for (const AppPluginHalf& half : halves) {
    try {
      half.registerHalf();
      registered.append(half.name);
    } catch (const std::exception& error) {
      core::logLine(u"main", QStringLiteral("o plug-in %1 não registrou: %2")
                                 .arg(half.name, core::errorTypeName(error)));
    } catch (...) {
      core::logLine(u"main", QStringLiteral("o plug-in %1 não registrou: Error").arg(half.name));
    }
  }
  return registered;
}

}  // namespace vellora::shell
