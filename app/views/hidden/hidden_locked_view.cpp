/*
 * Fills the widget with an empty state and one primary button that calls onUnlock. The first paint
 * with promptOnShow set queues a single zero-delay call, which reports onPromptShown and then
 * calls onUnlock, so the prompt follows a painted frame. The text depends on the platform and on
 * lastAttemptFailed; it is built at construction and again when that flag changes.
 */
#include "app/views/hidden/hidden_locked_view.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/empty_state.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/styled_label.h"
#include "app/l10n/app/app_localizations.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vellora::views {

using namespace vellora::kit;

HiddenLockedView::HiddenLockedView(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  const auto texts = l10n::AppLocalizations::of(this);
  unlock_ = new MgButton(
      texts->unlock(),
      [this] {
        if (inputs_.onUnlock) inputs_.onUnlock();
      },
      MgButtonKind::primary);
  unlock_->setObjectName(QStringLiteral("hidden-unlock"));
  state_ = new MgEmptyState(texts->hiddenLockedTitle(), message(), QfIcons::lock, {unlock_}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(state_);
}

QString HiddenLockedView::message() const {
  const auto texts = l10n::AppLocalizations::of(this);
  QString text = targetPlatformOf(this) == MgTargetPlatform::windows
                     ? texts->hiddenUnlockHintWindows()
                     : texts->hiddenUnlockHintMac();
  if (inputs_.lastAttemptFailed) text += u'\n' + texts->unlockFailed();
  return text;
}

void HiddenLockedView::setLastAttemptFailed(bool failed) {
  if (inputs_.lastAttemptFailed == failed) return;
  inputs_.lastAttemptFailed = failed;
  if (state_->messageLabel()) state_->messageLabel()->setText(message());
}

void HiddenLockedView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (inputs_.promptOnShow && !promptScheduled_) promptAfterFirstFrame();
}

void HiddenLockedView::promptAfterFirstFrame() {
  // Set before the timer runs, since further paints may come first and each would queue another
  // prompt. Nothing here resets it, so a view that is hidden at that moment does not ask again by
  // itself.
  promptScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) return;
    if (inputs_.onPromptShown) inputs_.onPromptShown();
    if (inputs_.onUnlock) inputs_.onUnlock();
  });
}

}  // namespace vellora::views
