/*
 * Builds the account settings page, either an invitation to sign in or the profile with its sync,
 * device and account controls. The constructor subscribes to whichever source of changes the
 * inputs allow; each change copies the profile into profile_ and calls rebuild(), and build()
 * picks its branch from profile_ alone. The widgets are therefore never patched in place: their
 * texts and handlers are fixed when built. Buttons start coroutines that nobody waits for, and
 * most handlers hold the page through a QPointer because it can be gone by the time they run. The
 * sync part needs state_, which exists only when account, engine and actions were all given.
 */
#include "app/views/settings/account_page.h"

#include "app/cloud/account/account_device.h"
#include "app/cloud/account/account_service.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/activity_indicator.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/interactive.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/date_format.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/views/account/account_actions.h"
#include "app/views/account/account_avatar.h"
#include "app/views/account/account_settings_state.h"
#include "app/views/account/account_sync_engine.h"
#include "app/views/account/sync_status_line.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

namespace {

constexpr int kAccountPageAvatar = 48;
// Room around the avatar for the focus ring.
constexpr int kAccountPageRing = 2;

// QCoro tasks start at once and keep running after their Task object is destroyed, so letting the
// argument go does not cancel the work. The caller learns nothing of the outcome.
void startDetachedAccountPageTask(QCoro::Task<> task) {
  Q_UNUSED(task);
}

// The avatar as a button: the profile's avatar inside the focus ring while focused.
class AccountPageAvatarButton final : public MgInteractive {
 public:
  // Takes ownership of the avatar by making it a child. The button is 48 + 2 * 2 = 52 px square,
  // and the avatar sits 2 px in from each edge, which leaves the rim free for the ring.
  explicit AccountPageAvatarButton(QWidget* avatar, QWidget* parent = nullptr)
      : MgInteractive(parent) {
    setButton(true);
    const int side = kAccountPageAvatar + 2 * kAccountPageRing;
    setFixedSize(side, side);
    avatar->setParent(this);
    avatar->setGeometry(kAccountPageRing, kAccountPageRing, kAccountPageAvatar, kAccountPageAvatar);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!(states() & MgState::focused)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the width as corner radius, 26 of 52 px, makes the ring a circle. The avatar is a child
    // and paints itself.
    focusRingDecoration(this, QfCornerRadii::all(width() / 2.0)).paint(painter, QRectF(rect()));
  }
  // The ring depends on the focused state, so a change of state must repaint.
  void onStatesChanged(MgStates) override { update(); }
};

// A device's platform icon at 16 px in the secondary text colour.
class AccountDeviceIcon final : public QWidget {
 public:
  AccountDeviceIcon(QfIcons icon, QWidget* parent = nullptr) : QWidget(parent), icon_(icon) {
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQfIcon(painter, QRectF(rect()), icon_, 16, QfPalette::of(this).secondaryText(), this);
  }

 private:
  QfIcons icon_;
};

// The current device's badge: 12 px left and right, 4 px above and below, a corner radius of
// 14, filled with the accent at 12 %.
class AccountDeviceBadge final : public MgStyledLabel {
 public:
  explicit AccountDeviceBadge(const QString& text)
      : MgStyledLabel(text, [](const QWidget* place) {
          return QfTypography::style(place, 13, std::nullopt, 500);
        }) {
    // The margins are part of the label's size, so the filled shape grows with the text.
    setContentsMargins(12, 4, 12, 4);
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // This painter must end before the base class paints, since Qt allows only one active
      // painter on a widget at a time. The inner block ends it, and the text then lands on top of
      // the fill.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QfPalette::of(this).accent().withAlpha(0.12).toQColor());
      painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
    MgStyledLabel::paintEvent(event);
  }
};

QWidget* accountPageLabel(const QString& text, MgStyledLabel::StyleOf style, const char* key) {
  auto* label = new MgStyledLabel(text, std::move(style));
  label->setObjectName(QString::fromLatin1(key));
  // Names and addresses come from the account, so any markup in them is shown as typed and not
  // interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// A heading of the page: `gap` above it (24, or 16 for the short form).
void addAccountHeading(QVBoxLayout& column, const QString& text, int gap) {
  column.addSpacing(gap);
  column.addWidget(settingsHeading(text));
}

// The names are compared exactly, in lower case; any other value counts as a phone or tablet in
// deviceRow.
bool isDesktopDevicePlatform(const QString& platform) {
  return platform == u"macos" || platform == u"windows" || platform == u"linux";
}

// Call only after isDesktopDevicePlatform said yes, since every value other than the first two is
// named Linux.
QString desktopDevicePlatformName(const QString& platform, const l10n::AppLocalizations& texts) {
  if (platform == u"macos") return texts.platformMac();
  if (platform == u"windows") return texts.platformWindows();
  return texts.platformLinux();
}

}  // namespace

// Works with three levels of input. With account, engine and actions the page follows the settings
// state and shows sync. With the account alone it follows the profile but has no sync part.
// Without an account profile_ stays empty and the page invites to sign in.
AccountPage::AccountPage(SettingsAccountInputs inputs, QWidget* parent)
    : SettingsPage(parent), inputs_(std::move(inputs)) {
  core::assertUiThread("AccountPage");
  if (inputs_.account && inputs_.engine && inputs_.actions) {
    state_ =
        std::make_unique<AccountSettingsState>(*inputs_.account, *inputs_.engine, *inputs_.actions);
    profile_ = state_->profile();
    stateChanges_ = state_->changes().listen([this](int) {
      // Taken over before rebuild(), because build() looks only at profile_.
      profile_ = state_->profile();
      rebuild();
    });
  } else if (inputs_.account) {
    profile_ = inputs_.account->currentProfile();
    profiles_ = inputs_.account->profileChanges().listen(
        [this](const std::optional<cloud::AccountProfile>& next) {
          profile_ = next;
          rebuild();
        });
  }
  // The subscriptions report later changes, so the first content is built here from the profile
  // read above.
  rebuild();
}

AccountPage::~AccountPage() {
  *alive_ = false;
  // Ends the subscription before the members are destroyed, so no state change can call rebuild()
  // on a half-destroyed page.
  stateChanges_.cancel();
}

// Falls back from the trimmed display name to the email, then to the first 8 characters of the id.
// A name of blanks counts as none; with no email either, the id "abcdef123456" gives "abcdef12".
QString AccountPage::primaryName(const cloud::AccountUser& user) {
  const QString name = user.displayName.value_or(QString()).trimmed();
  if (!name.isEmpty()) return name;
  if (user.email) return *user.email;
  return user.id.left(8);
}

// Without a display name the email, if there is one, is already the first line, so it is not
// repeated here.
std::optional<QString> AccountPage::secondLine(const cloud::AccountUser& user) {
  if (user.displayName.value_or(QString()).trimmed().isEmpty()) return std::nullopt;
  return user.email;
}

void AccountPage::build(QVBoxLayout& column) {
  if (profile_) {
    buildSignedIn(column, *profile_);
  } else {
    buildSignedOut(column);
  }
}

void AccountPage::buildSignedOut(QVBoxLayout& column) {
  const auto texts = l10n::AppLocalizations::of(this);
  column.addWidget(secondaryText(texts->accountSyncExplanation()));
  column.addSpacing(12);
  // Stays empty when no sign-in function was given; the row and its button are shown all the same.
  std::function<void()> onPress;
  if (inputs_.signIn) {
    QPointer<AccountPage> self(this);
    onPress = [self] {
      if (!self) return;
      // The page follows the profile that a sign-in brings; the answer adds nothing.
      startDetachedAccountPageTask([](QPointer<AccountPage> page) -> QCoro::Task<> {
        // The page comes in as a parameter because a coroutine copies its parameters into its own
        // frame. Captures would live in the temporary lambda, which is gone once the coroutine has
        // suspended.
        if (!page) co_return;
        auto signingIn = page->inputs_.signIn(page.data());
        co_await std::move(signingIn);
      }(self));
    };
  }
  auto* button = new MgButton(texts->signInLabel(), std::move(onPress), MgButtonKind::primary);
  column.addWidget(settingsRow(texts->signInTitle(), texts->signInPromoMessage(), button,
                               QStringLiteral("settings-account-sign-in")));
}

void AccountPage::buildSignedIn(QVBoxLayout& column, const cloud::AccountProfile& profile) {
  const auto texts = l10n::AppLocalizations::of(this);
  auto* identity = new QWidget;
  identity->setObjectName(QStringLiteral("settings-account-identity"));
  auto* row = new QHBoxLayout(identity);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The avatar needs both services; without either, the names begin at the left edge.
  if (inputs_.account && inputs_.photos) {
    auto* avatar = new AccountAvatar(*inputs_.account, *inputs_.photos, kAccountPageAvatar);
    auto* button = new AccountPageAvatarButton(avatar, identity);
    button->setObjectName(QStringLiteral("settings-account-avatar"));
    button->setSemanticsLabel(l10n::tessaranSyncLocalizationsOrEnglish(this)->profileImage());
    cloud::AccountService* account = inputs_.account;
    // The value as of this build. A press asks for its opposite, so a profile with a hidden photo
    // asks to show it.
    const bool hidden = profile.photoHidden;
    button->setOnPress([account, hidden] {
      // The service outlives the page; the new profile rebuilds it.
      startDetachedAccountPageTask(account->setPhotoHidden(!hidden));
    });
    new MgTooltip(button, texts->accountPhotoToggleHint());
    // The button's own margin holds the ring: the avatar's edge stays 12 px from the names.
    row->addWidget(button, 0, Qt::AlignVCenter);
    row->addSpacing(12 - kAccountPageRing);
  }
  auto* namesBox = new QWidget(identity);
  auto* names = new QVBoxLayout(namesBox);
  names->setContentsMargins(0, 0, 0, 0);
  names->setSpacing(2);
  names->addWidget(accountPageLabel(
      primaryName(profile.user), [](const QWidget* place) { return QfTypography::title14(place); },
      "settings-account-name"));
  if (const std::optional<QString> email = secondLine(profile.user)) {
    names->addWidget(accountPageLabel(
        *email,
        [](const QWidget* place) {
          return QfTypography::style(place, 13, QfPalette::of(place).secondaryText());
        },
        "settings-account-email"));
  }
  // The names take all the width that the avatar leaves.
  row->addWidget(namesBox, 1, Qt::AlignVCenter);
  column.addWidget(identity);
  column.addSpacing(12);
  column.addWidget(secondaryText(texts->accountSyncExplanation()));
  // buildSync and the device methods it calls use state_ without checking it, so this test guards
  // them all.
  if (state_) buildSync(column);
}

void AccountPage::buildSync(QVBoxLayout& column) {
  const auto app = l10n::AppLocalizations::of(this);
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(this);
  const sync::SyncStatus& status = state_->syncStatus();
  // A pending account switch changes two things below: the button to decide replaces the one to
  // sync, and the count of unsent changes is left out.
  const bool switchPending = status.state == sync::SyncState::accountSwitchPending;
  QPointer<AccountPage> self(this);
  // The page owns the state, so a handler that finds self still set may use this pointer.
  AccountSettingsState* state = state_.get();

  addAccountHeading(column, texts->syncSectionTitle(), 16);
  auto* controls = new QWidget;
  auto* wrap = new MgWrapLayout(12, Qt::AlignRight, controls);
  wrap->setContentsMargins(0, 0, 0, 0);
  // A clock in the inputs sets the time that the status line is worded against; otherwise the
  // system clock does.
  const QDateTime now = inputs_.clock ? inputs_.clock->now() : QDateTime::currentDateTime();
  auto* line = new MgStyledLabel(syncStatusLine(this, status, now),
                                 [](const QWidget* place) { return QfTypography::body14(place); });
  line->setObjectName(QStringLiteral("settings-account-status"));
  line->setTextFormat(Qt::PlainText);
  // Read again by screen readers whenever it changes.
  line->setAccessibleDescription(QStringLiteral("live"));
  wrap->addWidget(line);
  if (switchPending) {
    auto* resolve = new MgButton(
        texts->decideNow(),
        [self, state] {
          if (self) startDetachedAccountPageTask(state->resolvePendingSwitch(self));
        },
        MgButtonKind::primary);
    resolve->setObjectName(QStringLiteral("settings-account-resolve"));
    wrap->addWidget(resolve);
  } else {
    // The handler stays empty while a sync is running and while the state is needsUpdate, so a
    // press then starts nothing.
    std::function<void()> onSync;
    if (!state_->syncing() && status.state != sync::SyncState::needsUpdate) {
      onSync = [self, state] {
        if (self) startDetachedAccountPageTask(state->syncNow());
      };
    }
    auto* syncNow = new MgButton(texts->syncNow(), std::move(onSync), MgButtonKind::secondary);
    syncNow->setLeadingIcon(QfIcons::reload);
    syncNow->setObjectName(QStringLiteral("settings-account-sync-now"));
    wrap->addWidget(syncNow);
  }
  std::optional<QString> pending;
  // With nothing waiting the row has no second line: 0 gives none, 3 gives the text for 3 changes.
  if (status.pending > 0 && !switchPending) pending = texts->changesToSend(status.pending);
  column.addWidget(settingsRow(texts->syncStatusLabel(), pending, controls));

  addAccountHeading(column, texts->devices(), 24);
  column.addWidget(secondaryText(texts->devicesDescription()));
  column.addSpacing(8);
  column.addWidget(deviceList());

  addAccountHeading(column, texts->accountOptions(), 24);
  auto* signOut = new MgButton(
      texts->signOut(),
      [self] {
        // The actions are fetched through the page at the press, so the page is checked first.
        if (!self || !self->inputs_.actions) return;
        startDetachedAccountPageTask(
            [](AccountActions* actions, QPointer<AccountPage> page) -> QCoro::Task<> {
              // Both pointers were passed as parameters, which the coroutine keeps in its frame,
              // so they stay valid variables after the handler has returned. The QPointer still
              // turns null if the page goes away meanwhile.
              auto signingOut = actions->signOut(page);
              co_await signingOut;
            }(self->inputs_.actions, self));
      },
      MgButtonKind::secondary);
  column.addWidget(settingsRow(app->signOutOfThisComputer(), app->signOutSummary(), signOut,
                               QStringLiteral("settings-account-sign-out")));
  column.addSpacing(16);
  auto* remove = new MgButton(
      texts->deleteAccount(),
      [self] {
        if (!self || !self->inputs_.actions) return;
        startDetachedAccountPageTask(
            [](AccountActions* actions, QPointer<AccountPage> page) -> QCoro::Task<> {
              // Follows the same pattern as signing out: parameters and not captures carry the
              // pointers across the wait.
              auto deleting = actions->deleteAccount(page);
              co_await deleting;
            }(self->inputs_.actions, self));
      },
      MgButtonKind::secondary);
  column.addWidget(settingsRow(texts->deleteAccountTitle(), texts->deleteAccountDescription(),
                               remove, QStringLiteral("settings-account-delete")));
}

// Shows one of four things, tested in this order: the failure with a retry, the spinner, the text
// for no devices, or one row per device. Called only from buildSync, so state_ is set.
QWidget* AccountPage::deviceList() {
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(this);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("settings-account-devices"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  AccountSettingsState* state = state_.get();
  // Tested first, so a failed load shows the retry even if devices() still holds a list.
  if (state->devicesFailed()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* message = new MgStyledLabel(texts->devicesLoadFailed(), [](const QWidget* place) {
      return QfTypography::body14(place);
    });
    message->setWordWrap(true);
    row->addWidget(message, 1);
    auto* retry = new MgButton(
        texts->devicesTryAgain(), [state] { startDetachedAccountPageTask(state->loadDevices()); },
        MgButtonKind::secondary);
    retry->setObjectName(QStringLiteral("settings-account-devices-retry"));
    row->addWidget(retry);
    rows->addLayout(row);
    return list;
  }
  // No list at all means that it has not arrived yet, unlike an empty list, which is an answer and
  // gets its own text below.
  if (!state->devices()) {
    rows->addWidget(new MgActivityIndicator(28), 0, Qt::AlignLeft);
    return list;
  }
  if (state->devices()->isEmpty()) {
    rows->addWidget(secondaryText(texts->devicesEmpty()));
    return list;
  }
  for (const cloud::AccountDevice& device : *state->devices()) rows->addWidget(deviceRow(device));
  return list;
}

// Builds one device's row: icon, name over details, then a badge or a sign-out button. Whether the
// platform is a desktop one decides the icon, the platform name in the details and the wording of
// the badge.
QWidget* AccountPage::deviceRow(const cloud::AccountDevice& device) {
  const auto app = l10n::AppLocalizations::of(this);
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(this);
  const bool desktop = isDesktopDevicePlatform(device.platform);
  auto* row = new QWidget;
  // The id keeps the object names of the rows apart, as several devices may share a name.
  row->setObjectName(QStringLiteral("settings-account-device-") + device.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(0);
  line->addWidget(new AccountDeviceIcon(desktop ? QfIcons::laptop : QfIcons::smartphoneMobilePhone),
                  0, Qt::AlignVCenter);
  line->addSpacing(12);
  auto* textsBox = new QVBoxLayout;
  textsBox->setContentsMargins(0, 0, 0, 0);
  textsBox->setSpacing(0);
  auto* name = new MgStyledLabel(device.name,
                                 [](const QWidget* place) { return QfTypography::body14(place); });
  // The device name is data, so it is shown literally.
  name->setTextFormat(Qt::PlainText);
  textsBox->addWidget(name);
  const QString locale = app->localeName();
  // Converted to local time first, so that both the date and the time below are the reader's own.
  const QDateTime seen = device.lastSeenAt.toLocalTime();
  // Date and time are formatted separately, each by the locale's pattern for its skeleton, and
  // joined with a space.
  const QString when = l10n::DateFormatter::forSkeleton(u"yMd", locale).format(seen) +
                       QStringLiteral(" ") +
                       l10n::DateFormatter::forSkeleton(u"Hm", locale).format(seen);
  QString detail = texts->deviceLastSeen(when);
  // Only desktop platforms get a name in front, such as the Windows name, " · " and the last-seen
  // text. Others show the last-seen text alone, because the name lookup would call them Linux.
  if (desktop) {
    detail = desktopDevicePlatformName(device.platform, *app) + QStringLiteral(" · ") + detail;
  }
  auto* seenLabel = new MgStyledLabel(
      detail, [](const QWidget* place) { return QfTypography::secondary12(place); });
  seenLabel->setTextFormat(Qt::PlainText);
  textsBox->addWidget(seenLabel);
  line->addLayout(textsBox, 1);
  line->addSpacing(12);
  // The current device has no button here; signing out of it has its own row further down the
  // page.
  if (device.current) {
    auto* badge = new AccountDeviceBadge(desktop ? texts->thisComputer() : texts->thisDevice());
    badge->setObjectName(QStringLiteral("settings-account-device-badge"));
    line->addWidget(badge, 0, Qt::AlignVCenter);
  } else {
    QPointer<AccountPage> self(this);
    AccountSettingsState* state = state_.get();
    // The handler keeps its own copy of the device, because the parameter refers to an entry of
    // the state's list, which may have been replaced by the time of the press.
    auto* revoke = new MgButton(
        texts->signOutDeviceConfirm(),
        [self, state, device] {
          if (self) startDetachedAccountPageTask(state->revokeDevice(self, device));
        },
        MgButtonKind::secondary);
    revoke->setObjectName(QStringLiteral("settings-account-revoke-") + device.id);
    line->addWidget(revoke, 0, Qt::AlignVCenter);
  }
  return row;
}

}  // namespace vellora::views
