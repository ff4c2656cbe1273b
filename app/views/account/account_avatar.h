#pragma once

#include "app/cloud/session/auth_session.h"
#include "app/core/stream.h"
#include "app/kit/mg/account_avatar.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vellora::cloud {
class AccountService;
class AccountPhotoCache;
}  // namespace vellora::cloud

namespace vellora::views {

// The signed-in user's avatar (28 in the account card, 48 in the account settings): follows
// the account's profile, shows the cached photo at once or downloads it (kept only while the
// profile still has that address), and resolves it again when the app becomes active. Draws
// the photo through the kit's avatar, else the initial (0.4 of the size, weight 500, on the
// accent) or, with neither name nor e-mail, a person icon at 0.6 of the size; without a
// profile, nothing. Hidden from screen readers (the caller labels it). The service and the
// cache must outlive it. UI thread only.
class AccountAvatar : public kit::AccountAvatar {
  Q_OBJECT

 public:
  AccountAvatar(cloud::AccountService& account, cloud::AccountPhotoCache& photos, double size,
                QWidget* parent = nullptr);
  ~AccountAvatar() override;

  const std::optional<cloud::AccountProfile>& profile() const { return profile_; }
  const std::optional<QString>& shownFile() const { return file_; }
  // The initial drawn in place of the photo; none: the person icon.
  std::optional<QString> initial() const;
  // Asks the cache again (what the app's return to the foreground does).
  void resolvePhoto();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setProfile(std::optional<cloud::AccountProfile> profile);
  void rebuild();
  QCoro::Task<> download(QString address);

  cloud::AccountService& account_;
  cloud::AccountPhotoCache& photos_;
  double side_;
  std::optional<cloud::AccountProfile> profile_;
  std::optional<QString> file_;
  std::optional<QString> address_;
  core::Subscription profiles_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
