#include "app/kit/qf/system_fonts.h"

#include "app/core/ui_thread.h"

#include <QEvent>
#include <QGuiApplication>

namespace vellora::kit {

SystemFonts& SystemFonts::instance() {
  // Owned by the application object, so a process that makes a new one gets a new notifier.
  static QPointer<SystemFonts> fonts;
  if (!fonts) fonts = new SystemFonts(QCoreApplication::instance());
  return *fonts;
}

SystemFonts::SystemFonts(QObject* application) : QObject(application) {
  if (auto* gui = qobject_cast<QGuiApplication*>(application)) {
    connect(gui, &QGuiApplication::fontDatabaseChanged, this, &SystemFonts::changed);
  }
  // A new application font is announced by an event sent to the application object itself.
  if (application) application->installEventFilter(this);
}

int SystemFonts::listenerCount() const {
  return receivers(SIGNAL(changed()));
}

bool SystemFonts::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationFontChange && watched == parent()) emit changed();
  return false;
}

SystemFontListener::SystemFontListener(std::function<void()> rebuild, QObject* owner)
    : QObject(owner), rebuild_(std::move(rebuild)) {
  core::assertUiThread("SystemFontListener");
  connection_ = connect(&SystemFonts::instance(), &SystemFonts::changed, this, [this] {
    ++rebuilds_;
    if (rebuild_) rebuild_();
  });
}

SystemFontListener::~SystemFontListener() {
  disconnect(connection_);
}

}  // namespace vellora::kit
