#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace vellora::kit {

// The platform's system-font notifier: changed() whenever the fonts the app can draw with may
// differ: the font database changed (a font installed or removed on the system, or registered
// by the app) or the application font was replaced (the desktop's font settings). One for the
// process, made on first use and owned by the application object. UI thread only.
class SystemFonts : public QObject {
  Q_OBJECT

 public:
  static SystemFonts& instance();

  // How many receivers listen to changed() now: what the controls following the fonts left
  // behind.
  int listenerCount() const;

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit SystemFonts(QObject* application);
};

// A control's follower of the system fonts: it listens to SystemFonts from its creation and on
// every change counts one rebuild and runs `rebuild`; destroying it stops listening. Owned by
// the control (a child object); the control destroys it before the state `rebuild` reads.
// UI thread only.
class SystemFontListener : public QObject {
  Q_OBJECT

 public:
  SystemFontListener(std::function<void()> rebuild, QObject* owner);
  ~SystemFontListener() override;

  // How many rebuilds the changes caused, from 0.
  int rebuilds() const { return rebuilds_; }

 private:
  std::function<void()> rebuild_;
  int rebuilds_ = 0;
  QMetaObject::Connection connection_;
};

}  // namespace vellora::kit
