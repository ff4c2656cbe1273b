#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/icons.h"
#include "app/library/images/image_stream.h"
#include "app/views/data/album_list.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vellora::images {
class ImageCache;
}

namespace vellora::kit {
class MgSearchField;
}

namespace vellora::views {

class TileImageSource;

// The user's choice in the album picker: an album, or none for a new album.
struct AlbumPick {
  std::optional<AlbumSummary> album;
  bool operator==(const AlbumPick&) const = default;
};

// Where the picker's covers come from: the device's thumbnails through the image cache. With
// either missing every cover shows the placeholder. Both must outlive the panel.
struct AlbumCoverThumbnails {
  const TileImageSource* source = nullptr;
  images::ImageCache* cache = nullptr;
};

// One row of the picker: a 32 px square (radius 4) with a picture or an icon on the muted
// fill, the title and, under it, an optional second line. UI thread only.
class AlbumPickerRow : public kit::MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kSquare = 32;

  AlbumPickerRow(QString title, std::optional<QString> subtitle, std::function<void()> onTap,
                 QWidget* parent = nullptr);

  // Without a picture the square shows this icon (the image icon unless told otherwise).
  void setIcon(kit::QfIcons icon) { icon_ = icon; }
  void setPicture(QImage picture);
  const QImage& picture() const { return picture_; }
  const QString& title() const { return title_; }
  const std::optional<QString>& subtitle() const { return subtitle_; }
  // Keeps the cover's stream while the row lives.
  void holdCover(images::ImageSubscription subscription) { cover_ = std::move(subscription); }

  QSize sizeHint() const override;

 protected:
  void onStatesChanged(kit::MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  std::optional<QString> subtitle_;
  kit::QfIcons icon_ = kit::QfIcons::image;
  QImage picture_;
  images::ImageSubscription cover_;
};

// The panel of the album picker popover: the title "Add to Album", the "New Album…" row
// ("album-picker-new"), above 8 albums a search field ("album-picker-search"), then one row per
// album that matches the search ("album-picker-" + id, in album order) with its cover and item
// count, scrolling when long. The search folds case and accents and finds the text anywhere in
// the name; a search that hides every album says so. Choosing a row calls onPick once (later
// choices are ignored). UI thread only.
class AlbumPickerPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSearchAbove = 8;

  AlbumPickerPanel(std::vector<AlbumSummary> albums, AlbumCoverThumbnails thumbnails,
                   std::function<void(const AlbumPick&)> onPick, QWidget* parent = nullptr);

  kit::MgSearchField* searchField() const { return search_; }
  // The rows shown now, in order (the "New Album…" row is not among them).
  std::vector<AlbumPickerRow*> albumRows() const;
  QLabel* noMatchLabel() const { return noMatch_; }
  void setSearch(const QString& text);

 private:
  void pick(const AlbumPick& choice);
  void loadCover(AlbumPickerRow* row, const library::MediaEntry& item);

  std::vector<AlbumSummary> albums_;
  AlbumCoverThumbnails thumbnails_;
  std::function<void(const AlbumPick&)> onPick_;
  bool picked_ = false;
  kit::MgSearchField* search_ = nullptr;
  QLabel* noMatch_ = nullptr;
  std::vector<AlbumPickerRow*> rows_;  // one per album, in album order
};

// Whether an album named `name` matches the picker's search text.
bool albumMatchesSearch(const QString& name, const QString& search);

}  // namespace vellora::views
