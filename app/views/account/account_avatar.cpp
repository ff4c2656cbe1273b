/*
 * Keeps a photo file in step with the account's profile and paints it, or a tile with an initial
 * or an icon. A new profile and the app's return to the foreground both lead to resolvePhoto,
 * which takes the cached file or starts a download; a changed result goes through rebuild to the
 * kit's base class. file_ and address_ are set and cleared together, so address_ tells which
 * address the held file belongs to.
 */
#include "app/views/account/account_avatar.h"

#include "app/cloud/account/account_service.h"
#include "app/core/ui_thread.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/screen_reader_hidden.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/views/account/account_initial.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace vellora::views {

AccountAvatar::AccountAvatar(cloud::AccountService& account, cloud::AccountPhotoCache& photos,
                             double size, QWidget* parent)
    : kit::AccountAvatar(size, parent), account_(account), photos_(photos), side_(size) {
  core::assertUiThread("AccountAvatar");
  kit::setHiddenFromScreenReaders(this);
  profile_ = account_.currentProfile();
  profiles_ = account_.profileChanges().listen(
      [this](const std::optional<cloud::AccountProfile>& next) { setProfile(next); });
  rebuild();
  resolvePhoto();
  // Runs on its own; the service outlives the avatar.
  account_.ensurePhotoResolved();
  // This retries a photo that could not be had earlier. When the file for the current address is
  // already held, resolvePhoto returns at once.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) resolvePhoto();
          });
}

// download() watches for the expiry of alive_, not for the value it holds, so no other lasting
// shared_ptr to it may be kept.
AccountAvatar::~AccountAvatar() {
  *alive_ = false;
}

void AccountAvatar::setProfile(std::optional<cloud::AccountProfile> profile) {
  profile_ = std::move(profile);
  rebuild();
  resolvePhoto();
  account_.ensurePhotoResolved();
}

void AccountAvatar::resolvePhoto() {
  const std::optional<QString> address = profile_ ? profile_->photoUrl : std::nullopt;
  if (!address) {
    // Rebuilds only if a photo was held, so repeated calls for a profile without an address do no
    // work.
    if (file_ || address_) {
      file_.reset();
      address_.reset();
      rebuild();
    }
    return;
  }
  // A failed download leaves both fields empty, so this test fails and the next call tries again.
  if (address == address_ && file_) return;
  if (auto cached = photos_.cachedFile(*address)) {
    file_ = cached;
    address_ = address;
    rebuild();
    return;
  }
  download(*address);
}

// `address` is taken by value because profile_ can be replaced while the coroutine waits.
QCoro::Task<> AccountAvatar::download(QString address) {
  std::weak_ptr<bool> alive = alive_;
  auto asking = photos_.photoFile(address);
  const std::optional<QString> file = co_await asking;
  // The avatar may have been destroyed during the wait, so this test must come before any member
  // is touched.
  if (alive.expired()) co_return;
  // Drops a late answer. If A was asked for and the profile moved to B meanwhile, A's file
  // arrives, differs from B and changes nothing.
  if (!profile_ || profile_->photoUrl != address) co_return;
  file_ = file;
  address_ = file ? std::optional<QString>(address) : std::nullopt;
  rebuild();
}

std::optional<QString> AccountAvatar::initial() const {
  if (!profile_) return std::nullopt;
  const l10n::LocalizationScope* scope = l10n::LocalizationScope::nearest(this);
  const QString language = scope ? scope->locale().language : QString();
  return accountInitial(profile_->user.displayName, profile_->user.email, language);
}

void AccountAvatar::rebuild() {
  kit::AccountAvatarState state;
  if (profile_) {
    state.record =
        kit::AccountAvatarState::PhotoRecord{profile_->photoUrl.value_or(QString()),
                                             profile_->photoHidden, initial().value_or(QString())};
    state.downloadedFile = file_.value_or(QString());
    // The key is the address the file was fetched for, which can still be the previous profile's
    // while the new photo loads.
    state.downloadedKey = address_.value_or(QString());
  }
  setState(std::move(state));
  update();
}

void AccountAvatar::paintEvent(QPaintEvent* event) {
  if (!profile_) return;
  if (shows() == Shows::photo) {
    kit::AccountAvatar::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, side_, side_);
  // The corner radius grows with the size: 28 gives 8, and 48 gives about 13.7.
  const double radius = side_ * 2 / 7;
  QPainterPath tile;
  tile.addRoundedRect(box, radius, radius);
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  painter.fillPath(tile, palette.accent().toQColor());
  const std::optional<QString> letter = initial();
  if (!letter) {
    kit::paintQfIcon(painter, box, kit::QfIcons::person, side_ * 0.6, palette.onAccent(), this);
    return;
  }
  // Fixed at the avatar's scale: the initial never follows the text size setting.
  QFont font = kit::QfTypography::style(this, side_ * 0.4, std::nullopt, 500).toFont();
  // Size 28 gives 11.2, rounded to 11, and size 48 gives 19. The lower bound of 1 is there because
  // Qt needs a pixel size above zero.
  font.setPixelSize(std::max(1, qRound(side_ * 0.4)));
  painter.setFont(font);
  painter.setPen(palette.onAccent().toQColor());
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, *letter);
}

}  // namespace vellora::views
