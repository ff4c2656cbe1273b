#include "engine/engine_view.h"
#include "host/host_trace.h"
#include "host/main_window.h"
#include "host/time_zone.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
  vellora::host::keepSystemTimeZoneLoaded();
  // Videos are drawn on a thread of their own into textures that the viewer's OpenGL widget
  // shows: every OpenGL context of the app has to share them. Only takes effect before the
  // application object exists.
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellora"));
  QApplication::setOrganizationDomain(QStringLiteral("harlowick.com"));
  QApplication::setDesktopFileName(QStringLiteral("com.harlowick.vellora"));
  // The process lives exactly as long as it has a window.
  QApplication::setQuitOnLastWindowClosed(true);

  vellora::host::MainWindow window;
  QString error;
  if (!window.load(vellora::engine::defaultAppLibraryPath(), &error)) {
    std::fprintf(stderr, "Vellora cannot start. %s\n", error.toUtf8().constData());
    return 2;
  }
  QObject::connect(window.engineView(), &vellora::engine::EngineView::appStarted, &window,
                   [&window](int status) {
                     vellora::host::hostTrace(QStringLiteral("app started %1").arg(status));
                     // Tests close the window to check that the process then ends.
                     if (qEnvironmentVariableIntValue("VELLORA_HOST_CLOSE_AFTER_START") == 1) {
                       QTimer::singleShot(0, &window, &QWidget::close);
                     }
                   });
  window.show();
  window.engineView()->runAppWhenIdle();
  return QApplication::exec();
}
