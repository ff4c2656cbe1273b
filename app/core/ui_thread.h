#pragma once

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

namespace vellora::core {

// Stops the process when called off the application's thread: for the entry points of
// objects whose contract says "UI thread only", so that a wrong call fails in a test rather
// than in a user's window. Checked in every build.
inline void assertUiThread(const char* where) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) qFatal("%s: used off the UI thread", where);
}

}  // namespace vellora::core
