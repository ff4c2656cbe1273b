#include "app/views/settings/account_page.h"

#include "app/cloud/account/account_service.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/interactive.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/views/account/account_avatar.h"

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

void startDetachedAccountPageTask(QCoro::Task<> task) {
  Q_UNUSED(task);
}

// The avatar as a button: the profile's avatar inside the focus ring while focused.
class AccountPageAvatarButton final : public MgInteractive {
 public:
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
    focusRingDecoration(this, QfCornerRadii::all(width() / 2.0)).paint(painter, QRectF(rect()));
  }
  void onStatesChanged(MgStates) override { update(); }
};

QWidget* accountPageLabel(const QString& text, MgStyledLabel::StyleOf style, const char* key) {
  auto* label = new MgStyledLabel(text, std::move(style));
  label->setObjectName(QString::fromLatin1(key));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

AccountPage::AccountPage(SettingsAccountInputs inputs, QWidget* parent)
    : SettingsPage(parent), inputs_(std::move(inputs)) {
  core::assertUiThread("AccountPage");
  if (inputs_.account) {
    profile_ = inputs_.account->currentProfile();
    profiles_ = inputs_.account->profileChanges().listen(
        [this](const std::optional<cloud::AccountProfile>& next) {
          profile_ = next;
          rebuild();
        });
  }
  rebuild();
}

AccountPage::~AccountPage() {
  *alive_ = false;
}

QString AccountPage::primaryName(const cloud::AccountUser& user) {
  const QString name = user.displayName.value_or(QString()).trimmed();
  if (!name.isEmpty()) return name;
  if (user.email) return *user.email;
  return user.id.left(8);
}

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
  std::function<void()> onPress;
  if (inputs_.signIn) {
    QPointer<AccountPage> self(this);
    onPress = [self] {
      if (!self) return;
      // The page follows the profile that a sign-in brings; the answer adds nothing.
      startDetachedAccountPageTask([](QPointer<AccountPage> page) -> QCoro::Task<> {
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
  if (inputs_.account && inputs_.photos) {
    auto* avatar = new AccountAvatar(*inputs_.account, *inputs_.photos, kAccountPageAvatar);
    auto* button = new AccountPageAvatarButton(avatar, identity);
    button->setObjectName(QStringLiteral("settings-account-avatar"));
    button->setSemanticsLabel(l10n::tessaranSyncLocalizationsOrEnglish(this)->profileImage());
    cloud::AccountService* account = inputs_.account;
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
  row->addWidget(namesBox, 1, Qt::AlignVCenter);
  column.addWidget(identity);
  column.addSpacing(12);
  column.addWidget(secondaryText(texts->accountSyncExplanation()));
}

}  // namespace vellora::views
