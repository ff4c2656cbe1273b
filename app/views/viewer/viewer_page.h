#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/l10n/hour_format.h"
#include "app/library/media_entry.h"
#include "app/views/data/section_items.h"
#include "app/views/viewer/viewer_video.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vellora::images {
class ImageCache;
class ViewerImageSource;
}  // namespace vellora::images

namespace vellora::kit {
class MgWindowControl;
class TimerScheduler;
}  // namespace vellora::kit

namespace vellora::views {

// The item actions the window supplies to the viewer. An empty `download` or `albumEntries`
// means the section offers none.
struct ViewerActions {
  std::function<bool(const library::MediaEntry&)> isFavourite;
  std::function<void(const library::MediaEntry&, bool)> setFavourite;
  std::function<bool(const library::MediaEntry&)> isLocallyAvailable;
  std::function<void(const library::MediaEntry&)> reveal;
  std::function<void(const library::MediaEntry&)> copy;
  // Moves to the Trash with undo, or in the Cloud Trash deletes forever after confirmation.
  std::function<void(const library::MediaEntry&)> remove;
  std::function<void(const library::MediaEntry&)> openInSystemPlayer;
  std::function<std::vector<kit::AppMenuEntry>(const library::MediaEntry&)> sectionEntries;
  std::function<std::vector<kit::AppMenuEntry>(const library::MediaEntry&)> albumEntries;
  std::function<void(const library::MediaEntry&)> download;
  bool showFavourite = true;
};

// What the library window hands the viewer on every rebuild while an item is open. The window
// keeps `index` inside `items` (or drops the viewer when the list is empty) and the references
// alive while the viewer lives.
struct ViewerPage {
  SectionItems items;
  int index = 0;
  const images::ViewerImageSource* imageSource = nullptr;
  images::ImageCache* imageCache = nullptr;  // null: the views' cache
  // Now, for the relative date of the top bar, and the clock those dates are written with.
  QDateTime referenceTime;
  l10n::TimeFormat hourFormat = l10n::TimeFormat::full;
  // Moves the selection focus to the item at the index and makes it the open item.
  std::function<void(int)> onIndexChanged;
  std::function<void()> onClose;
  // Leaves full screen when the window is in it, else onClose.
  std::function<void()> onEscape;
  ViewerVideoSlots video;
  ViewerActions actions;
  // Handed to the title-bar region around the top bar; null: the bar does not move the window.
  kit::MgWindowControl* windowControl = nullptr;
  // 72 when the window's own title-bar buttons sit over the viewer, else 0.
  int leadingInset = 0;
  bool detailsShown = false;
  std::function<void()> toggleDetails;
  // The inspector panel of an item, made under `parent`.
  std::function<QWidget*(QWidget* parent, const library::MediaEntry&)> detailsBuilder;
  bool videoUnavailable = false;
  // Whether a file name is an image or a video the app reads.
  std::function<bool(const QString&)> isSupportedFile;
  // Null: real timers.
  kit::TimerScheduler* timers = nullptr;

  // Videos always open; other items when cloud-only, without a file name, or of a supported
  // type.
  bool canOpenItem(const library::MediaEntry& item) const;
};

// The item at the index clamped into the list; none for an empty list.
std::optional<library::MediaEntry> currentItemOf(const ViewerPage& page);

// Whether the item is a photo that lives only in the cloud.
bool isCloudOnlyPhoto(const library::MediaEntry& item);

}  // namespace vellora::views
