#pragma once

#include "app/shell/preference_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::shell {

// The settings of this computer only, which never follow the account; keys begin with
// "desktop_". Values are stored as texts, numbers as decimal text.
//
// Holds the preference store, which must outlive it. Call from the UI thread. Every reader
// answers its default (or none) on any failure, after one log line; `write` logs and swallows
// failures; the two integer setters let them reach the caller.
class DesktopPreferences {
 public:
  static inline const QString kTileSize = QStringLiteral("desktop_tile_size");
  static inline const QString kSection = QStringLiteral("desktop_section");
  static inline const QString kDownloadFolder = QStringLiteral("desktop_download_folder");
  static inline const QString kThumbsCacheLimitMb = QStringLiteral("desktop_thumbs_cache_limit_mb");
  static inline const QString kHiddenLockMinutes = QStringLiteral("desktop_hidden_lock_minutes");

  // Tile edges in pixels of the grid's five zoom steps 0..4.
  static constexpr double kTileEdges[5] = {96, 128, 176, 240, 320};
  static constexpr int kDefaultZoomStep = 2;
  static constexpr int kDefaultThumbnailCacheLimitMb = 2000;
  static constexpr int kDefaultHiddenLockMinutes = 5;

  explicit DesktopPreferences(PreferenceStore& store) : store_(store) {}
  DesktopPreferences(const DesktopPreferences&) = delete;
  DesktopPreferences& operator=(const DesktopPreferences&) = delete;

  // Stores the text; a failure is logged and not reported.
  QCoro::Task<> write(QString key, QString text);

  // The zoom step whose edge equals "desktop_tile_size" exactly; 2 otherwise.
  QCoro::Task<int> readZoomStep();
  // Stores the edge of the step (clamped to 0..4) as "96.0" … "320.0", through write().
  QCoro::Task<> setTileSize(int step);
  // The last section id of the library window, or none.
  QCoro::Task<std::optional<QString>> section();
  // The root id chosen as download folder; none when absent or empty.
  QCoro::Task<std::optional<QString>> downloadFolderId();
  // 500, 1000, 2000, 5000 or 10000; 2000 for anything else.
  QCoro::Task<int> thumbnailCacheLimitMb();
  QCoro::Task<> setThumbnailCacheLimitMb(int megabytes);
  // 1, 5, 15 or 30; 5 for anything else.
  QCoro::Task<int> hiddenLockMinutes();
  QCoro::Task<> setHiddenLockMinutes(int minutes);

 private:
  // A read that failed and was logged; the reader answers its default.
  struct ReadFailed {};
  // The key's text, or ReadFailed after logging `failure` and the error's type name.
  QCoro::Task<std::optional<QString>> readText(QString key, QString failure);

  PreferenceStore& store_;
};

}  // namespace vellora::shell
