#include "app/shell/appearance_follower.h"

#include "app/core/ui_thread.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/qf/theme_scope.h"
#include "app/library/host_bridges.h"

#include <QEvent>

namespace vellora::shell {

AppearanceFollower::AppearanceFollower(QWidget* themed, engine::ChannelRegistry* channels,
                                       QObject* parent)
    : QObject(parent), themed_(themed), channels_(channels) {
  if (themed_) themed_->installEventFilter(this);
  follow();
  update();
}

void AppearanceFollower::follow() {
  disconnect(scopeConnection_);
  if (kit::QfThemeScope* scope = kit::QfThemeScope::scopeOf(themed_)) {
    scopeConnection_ = connect(scope, &kit::QfThemeScope::changed, this, [this] { update(); });
  }
}

bool AppearanceFollower::eventFilter(QObject* watched, QEvent* event) {
  // A new scope above the widget, or a new theme on it, arrives as a palette change.
  if (watched == themed_ && event->type() == QEvent::PaletteChange) {
    follow();
    update();
  }
  return QObject::eventFilter(watched, event);
}

void AppearanceFollower::update() {
  core::assertUiThread("AppearanceFollower::update");
  if (!themed_) return;
  const kit::QfThemeData* theme = kit::QfThemeScope::themeOf(themed_);
  if (!theme || !kit::isAppleTarget(kit::targetPlatformOf(themed_))) return;
  if (lastSent_ == theme->brightness) return;
  lastSent_ = theme->brightness;
  auto sending = library::setHostAppearance(channels_, theme->brightness);
  Q_UNUSED(sending);  // the reply is not used: the task runs on by itself
}

}  // namespace vellora::shell
