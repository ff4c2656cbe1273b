#pragma once

#include "app/core/stream.h"
#include "app/views/settings/settings_page.h"
#include "app/views/settings/settings_section_actions.h"

#include <functional>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::views {

class GallerySectionController;
class PrivacySectionController;

// The gallery page: tile size, day order, cloud badges, then the thumbnail cache's size with
// its Clear button and the cache limit. The controller, the cache and the toasts must outlive
// the page. UI thread only.
class GalleryPage final : public SettingsPage {
  Q_OBJECT

 public:
  GalleryPage(GallerySectionController& controller, ThumbnailCacheSettings& cache,
              kit::MgToastController& toasts, QWidget* parent = nullptr);

  GallerySectionCache& cache() { return cache_; }

 protected:
  void build(QVBoxLayout& column) override;

 private:
  GallerySectionController& controller_;
  GallerySectionCache cache_;
  std::vector<core::Subscription> subscriptions_;
};

// The privacy page: the minutes after which Hidden locks. On this platform the lock is not
// available: the page says so and the dropdown is shown inert. UI thread only.
class PrivacyPage final : public SettingsPage {
  Q_OBJECT

 public:
  // Whether the platform can lock the Hidden section (every platform but Linux).
  static bool lockAvailable();

  explicit PrivacyPage(PrivacySectionController& controller, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout& column) override;

 private:
  PrivacySectionController& controller_;
  core::Subscription states_;
};

}  // namespace vellora::views
