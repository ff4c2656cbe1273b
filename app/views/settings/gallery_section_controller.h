#pragma once

#include "app/shell/app_settings_state.h"
#include "app/shell/settings_values.h"
#include "app/views/settings/settings_section_state.h"

#include <functional>

namespace vellora::shell {
class DesktopPreferences;
class SettingsRepository;
}  // namespace vellora::shell

namespace vellora::views {

class ThumbnailCacheSettings;

// The gallery section's value.
struct GallerySettings {
  int zoomStep = 2;  // 0..4
  shell::TimelineOrder timelineOrder = shell::TimelineOrder::newestFirst;
  int cacheLimitMb = 2000;  // 500, 1000, 2000, 5000 or 10000
  bool cloudBadges = false;

  auto fields() const { return std::tie(zoomStep, timelineOrder, cacheLimitMb, cloudBadges); }
  VELLORA_VALUE(GallerySettings)
};

// What the gallery controller reads and writes; every reference must outlive it.
struct GallerySectionServices {
  shell::SettingsRepository& repository;
  shell::DesktopPreferences& preferences;
  ThumbnailCacheSettings& thumbnails;
  std::function<shell::AppSettingsState()> appSettings;
  // The library window's zoom step and its setter (which also stores it).
  std::function<int()> zoomStep;
  std::function<void(int)> setZoomStep;
};

// Loads the zoom step, the timeline order, the cache limit and the cloud badges; saves each
// changed field in that order, and applies a new cache limit to the thumbnail disk cache in
// bytes (megabytes x 1,000,000). UI thread only.
class GallerySectionController final : public SettingsSectionController<GallerySettings> {
 public:
  static constexpr qint64 kBytesPerMb = 1'000'000;

  explicit GallerySectionController(GallerySectionServices services)
      : services_(std::move(services)) {}

 protected:
  QCoro::Task<GallerySettings> readValue() override;
  QCoro::Task<> writeValue(GallerySettings saved, GallerySettings edited) override;

 private:
  GallerySectionServices services_;
};

}  // namespace vellora::views
