#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vellora::shell {

// The app's half of a platform plug-in (the host registers the other half): binds what the
// app reads of the plug-in before the entry routine runs.
struct AppPluginHalf {
  QString name;
  std::function<void()> registerHalf;
};

// The seven halves, in the order they are registered: file selection, Google sign-in, local
// authentication, standard folders, key-value preferences, URL opening, wake lock.
std::vector<AppPluginHalf> appPluginHalves();

// Registers each half on its own: one that throws is logged as a warning ("main: o plug-in
// … não registrou: " and the error's type) and the rest are still registered. Answers the
// names registered, in order. UI thread.
QStringList registerAppPluginHalves(const std::vector<AppPluginHalf>& halves);

}  // namespace vellora::shell
