/*
 * A pressable row with an icon beside a title and a status line, all following the account's
 * profile. Changes of sync status or backup lead straight to rebuild, which works out the texts
 * and colours again; a change of profile goes through setProfile, which first picks the icon and
 * the press action. Signed in, a press opens a menu fitted to the current sync state; signed out,
 * it opens the account settings. The account, photo, sync, backup and action inputs may each be
 * null, and what depends on a null one is left out or does nothing.
 */
#include "app/views/account/account_card.h"

#include "app/cloud/account/account_service.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/context_menu.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/shell/menu/window_shortcuts.h"
#include "app/views/account/account_actions.h"
#include "app/views/account/account_avatar.h"
#include "app/views/account/sync_status_line.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::views {

namespace {

constexpr int kCardAvatar = 28;

// Starts an account flow from the menu; it goes on after the menu has closed.
void startDetachedCardFlow(QCoro::Task<> task) {
  // The task object is destroyed on return, but that does not cancel the work: a QCoro coroutine
  // starts when called and runs on without its task.
  Q_UNUSED(task);
}

// Turns a flow with an answer into one without, the form startDetachedCardFlow takes. The answer
// can be dropped because the flows show their own toasts.
QCoro::Task<> runCardFlow(QCoro::Task<bool> flow) {
  co_await flow;
}

// The person icon of the signed-out card.
class CardPersonIcon final : public QWidget {
 public:
  explicit CardPersonIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(kCardAvatar, kCardAvatar);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::QfPalette& palette = kit::QfPalette::of(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.selectionFill().toQColor());
    // The radius of 8 matches what AccountAvatar draws at this size (28 * 2 / 7), so the tile
    // keeps its shape when the user signs in or out.
    painter.drawRoundedRect(rect(), 8, 8);
    kit::paintQfIcon(painter, rect(), kit::QfIcons::person, 16, palette.icon(), this);
  }
};

// Plain text keeps a display name that contains markup from being rendered as rich text. The
// ignored width lets the label be narrower than its text, so a long name cannot widen the card.
QLabel* cardLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// The font and colour of `style` for its place in the window.
void styleCardLabel(QLabel* label, const kit::QfTextStyle& style) {
  label->setFont(style.toFont());
  QPalette colours = label->palette();
  // A style without a colour of its own falls back to the palette's text colour at the label's
  // place, so the label must already have its parent.
  const kit::QfColor colour = style.color.value_or(kit::QfPalette::of(label).text());
  colours.setColor(QPalette::WindowText, colour.toQColor());
  label->setPalette(colours);
}

}  // namespace

AccountCard::AccountCard(AccountCardInputs inputs, QWidget* parent)
    : kit::MgInteractive(parent), inputs_(std::move(inputs)) {
  core::assertUiThread("AccountCard");
  setObjectName(QStringLiteral("sidebar-account-card"));
  setButton(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(8);
  iconSlot_ = new QWidget(this);
  iconSlot_->setFixedSize(kCardAvatar, kCardAvatar);
  auto* slotLayout = new QHBoxLayout(iconSlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(iconSlot_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  title_ = cardLabel(this);
  title_->setObjectName(QStringLiteral("sidebar-account-title"));
  status_ = cardLabel(this);
  status_->setObjectName(QStringLiteral("sidebar-account-status"));
  texts->addWidget(title_);
  texts->addWidget(status_);
  row->addLayout(texts, 1);

  if (inputs_.account) {
    profile_ = inputs_.account->currentProfile();
    profiles_ = inputs_.account->profileChanges().listen(
        [this](const std::optional<cloud::AccountProfile>& next) { setProfile(next); });
  }
  if (inputs_.syncStatus) {
    syncChanges_ = inputs_.syncStatus->changes().listen(
        [this](const std::optional<sync::SyncStatus>&) { rebuild(); });
  }
  if (inputs_.backup) {
    backupChanges_ = inputs_.backup->changes().listen([this](int) { rebuild(); });
  }
  // The first call fills the icon slot and sets the press action, so it needs the slot and both
  // labels in place. The parameter is a copy, so passing the member that setProfile then
  // overwrites does no harm.
  setProfile(profile_);
}

AccountCard::~AccountCard() = default;

void AccountCard::setProfile(std::optional<cloud::AccountProfile> profile) {
  profile_ = std::move(profile);
  const bool wantsAvatar = profile_ && inputs_.account && inputs_.photos;
  // The icon is replaced only when its kind changes; an existing AccountAvatar stays through a
  // change of profile, since it follows the account by itself. The count test serves the first
  // call on a signed-out card: no avatar is wanted and none exists, so the first test alone would
  // leave the slot empty.
  if (wantsAvatar != (avatar_ != nullptr) || iconSlot_->layout()->count() == 0) {
    // Deleting a widget also takes it out of its layout, so the slot holds a single icon after
    // addWidget.
    for (QWidget* old : iconSlot_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
    QWidget* shown = nullptr;
    if (wantsAvatar) {
      avatar_ = new AccountAvatar(*inputs_.account, *inputs_.photos, kCardAvatar, iconSlot_);
      shown = avatar_;
    } else {
      avatar_ = nullptr;
      shown = new CardPersonIcon(iconSlot_);
    }
    iconSlot_->layout()->addWidget(shown);
  }
  // The press handlers hold a guarded pointer, which turns null once the card is destroyed, and
  // test it before use.
  QPointer<AccountCard> self = this;
  if (profile_) {
    setOnPress([self] {
      if (self) self->openMenu();
    });
  } else {
    setOnPress([self] {
      if (self && self->inputs_.openAccountSettings) self->inputs_.openAccountSettings();
    });
  }
  rebuild();
}

// A name made only of spaces is empty after trimming and gives way to the user's display label.
QString AccountCard::title() const {
  if (!profile_) return l10n::AppLocalizations::of(this)->signInLabel();
  const QString name = profile_->user.displayName.value_or(QString()).trimmed();
  return name.isEmpty() ? profile_->user.displayLabel() : name;
}

// A known sync status takes precedence over the backup line, which is asked for only when there is
// none. An empty result makes rebuild hide the line.
QString AccountCard::statusLine() const {
  if (!profile_) return QString();
  const QDateTime now = inputs_.clock ? inputs_.clock->now() : QDateTime::currentDateTime();
  if (inputs_.syncStatus && inputs_.syncStatus->value()) {
    return syncStatusLine(this, *inputs_.syncStatus->value(), now);
  }
  return inputs_.backup ? inputs_.backup->menuStatusLine(this, now) : QString();
}

bool AccountCard::event(QEvent* event) {
  // Made before the sidebar takes it: the texts and colours are read once it sits in the window
  // (shown at the latest).
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    // The theme of the new place: its colours now and whenever it changes.
    disconnect(themeConnection_);
    // The previous connection has to go first: Show can arrive many times, and each would
    // otherwise add one more rebuild per theme change, while a moved card would keep listening to
    // its old scope.
    if (kit::QfThemeScope* scope = kit::QfThemeScope::scopeOf(this)) {
      themeConnection_ = connect(scope, &kit::QfThemeScope::changed, this, [this] { rebuild(); });
    }
    rebuild();
  }
  return kit::MgInteractive::event(event);
}

void AccountCard::rebuild() {
  // The constructor gets here too, possibly before the card sits under a localization scope. The
  // labels then stay untouched until the ParentChange or Show event calls again.
  if (!l10n::LocalizationScope::nearest(this)) return;
  styleCardLabel(title_, kit::QfTypography::label13(this));
  styleCardLabel(status_, kit::QfTypography::secondary12(this));
  title_->setText(title());
  const QString status = statusLine();
  status_->setText(status);
  // A hidden label takes no room in the layout, so the title stands alone when there is no status.
  status_->setVisible(!status.isEmpty());
  // The two lines are read out as one label: a title "Account" with the status "Synced" becomes
  // "Account, Synced", and without a status there is no trailing comma.
  setSemanticsLabel(status.isEmpty() ? title() : title() + QStringLiteral(", ") + status);
  updateGeometry();
  update();
}

// An entry that answers the current state comes first; there is at most one, since `state` holds a
// single value. Without `actions` the entries still appear, but those that rely on it get no
// action.
std::vector<kit::AppMenuEntry> AccountCard::menuItems(sync::SyncState state) {
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(this);
  const auto app = l10n::AppLocalizations::of(this);
  QPointer<AccountCard> self = this;
  AccountActions* actions = inputs_.actions;
  std::vector<kit::AppMenuEntry> entries;
  if (state == sync::SyncState::accountSwitchPending) {
    kit::AppMenuItem resolve;
    resolve.label = texts->decideNow();
    if (actions) {
      // The card is tested when the entry is chosen, because it may be gone by then. `actions` is
      // captured as a plain pointer and must outlive the open menu.
      resolve.action = [self, actions] {
        if (self) startDetachedCardFlow(runCardFlow(actions->resolvePendingSwitch(self)));
      };
    }
    entries.emplace_back(std::move(resolve));
  }
  if (state == sync::SyncState::needsUpdate) {
    kit::AppMenuItem update;
    update.label = texts->updateApp(QStringLiteral("Vellora"));
    if (actions) {
      update.action = [self, actions] {
        if (self) actions->showUpdateRequired(self);
      };
    }
    entries.emplace_back(std::move(update));
  }
  kit::AppMenuItem syncNow;
  syncNow.label = texts->syncNow();
  // This flow takes no context widget, so unlike the others it does not need the card to be alive.
  if (actions) syncNow.action = [actions] { startDetachedCardFlow(actions->syncNow()); };
  syncNow.icon = kit::QfIcons::reload;
  entries.emplace_back(std::move(syncNow));
  kit::AppMenuItem account;
  account.label = app->accountTitle();
  // The callback is copied into the entry, so choosing it does not go through the card. An empty
  // one is passed on as it is.
  account.action = inputs_.openAccountSettings;
  account.icon = kit::QfIcons::person;
  entries.emplace_back(std::move(account));
  kit::AppMenuItem backup;
  backup.label = app->backupTitle();
  backup.action = inputs_.openBackupSettings;
  backup.icon = kit::QfIcons::cloudStorageUpload;
  entries.emplace_back(std::move(backup));
  kit::AppMenuItem settings;
  settings.label = app->settings();
  settings.action = inputs_.openSettings;
  settings.shortcut = shell::WindowShortcuts::settings();
  settings.icon = kit::QfIcons::settings2;
  entries.emplace_back(std::move(settings));
  entries.emplace_back(kit::AppMenuSeparator{});
  kit::AppMenuItem signOut;
  signOut.label = texts->signOut();
  if (actions) {
    signOut.action = [self, actions] {
      if (self) startDetachedCardFlow(runCardFlow(actions->signOut(self)));
    };
  }
  entries.emplace_back(std::move(signOut));
  return entries;
}

// The state is read once, at opening, so an open menu does not follow later changes. With no
// status known it counts as off, which adds neither of the state entries. The menu is anchored at
// the card's top left corner in screen coordinates.
void AccountCard::openMenu() {
  const sync::SyncState state = inputs_.syncStatus && inputs_.syncStatus->value()
                                    ? inputs_.syncStatus->value()->state
                                    : sync::SyncState::off;
  kit::MgContextMenu::show(this, menuItems(state), mapToGlobal(QPoint(0, 0)));
}

// The 12 is the layout's top and bottom margins of 6 each around the 28 high icon, giving 40.
QSize AccountCard::sizeHint() const {
  return QSize(200, kCardAvatar + 12);
}

// At rest nothing is painted, so the sidebar's own background shows through. The child labels and
// icon are painted after their parent and stay above the fill.
void AccountCard::paintEvent(QPaintEvent*) {
  const kit::MgStates current = states();
  if (!(current & kit::MgState::hovered) && !(current & kit::MgState::pressed)) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kit::QfPalette::of(this).hoverFill().toQColor());
  painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace vellora::views
