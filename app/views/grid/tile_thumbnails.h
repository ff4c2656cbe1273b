#pragma once

#include "app/library/images/image_cache.h"
#include "app/library/images/image_provider.h"
#include "app/library/images/image_stream.h"
#include "app/library/media_entry.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vellora::images {
class LibraryImageSource;
}

namespace vellora::views {

// The thumbnail tier a tile asks for: the smallest of 256, 384 and 512 that covers its edge
// in device pixels.
int thumbnailTier(double tileExtent, double devicePixelRatio);

// Where the grid's thumbnails come from: a provider per item and tier.
class TileImageSource {
 public:
  virtual ~TileImageSource() = default;
  virtual std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                           int tier) const = 0;
};

// The library's stored thumbnails (made with priority through the thumbnail queue on a miss).
// Holds the source, which must outlive it.
class LibraryTileImages final : public TileImageSource {
 public:
  explicit LibraryTileImages(const images::LibraryImageSource& source) : source_(source) {}
  std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                   int tier) const override;

 private:
  const images::LibraryImageSource& source_;
};

// A picture scaled to cover a square of `edge` pixels and cut to it around its centre, in the
// premultiplied format the painter blits. Any thread.
QImage coverSquare(const QImage& picture, int edge);

// The grid's tile pictures: thumbnails loaded through the image cache, cut to the tile's device
// pixels on the workers and kept, up to a byte budget with the least recently used going first,
// so that painting a frame only copies pixels. After each frame the grid says which tiles it
// showed without a picture, most wanted first (want()); loads are started for them, a few at a
// time, and a wanted tile that a later frame no longer shows is dropped before it starts, so a
// fling leaves no backlog. A load under way whose tile left stops listening (the image cache
// drops its result). UI thread only; results arrive on it.
class TileThumbnails : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxLoading = 8;
  static constexpr qint64 kDefaultMaxBytes = 160LL * 1024 * 1024;

  struct Want {
    library::MediaEntry item;
    int tier = 256;
    int edge = 0;  // device pixels
    double devicePixelRatio = 1;
  };

  // `workers`: where pictures are cut (null: the image cache's workers).
  TileThumbnails(images::ImageCache& cache, const TileImageSource& source,
                 QThreadPool* workers = nullptr, qint64 maxBytes = kDefaultMaxBytes,
                 QObject* parent = nullptr);
  ~TileThumbnails() override;

  // The item's picture cut to `edge` device pixels, or null. Marks it most recently used.
  const QImage* find(const QString& key, int edge);
  // The tiles of the last frame still without a picture, most wanted first.
  void want(std::vector<Want> wants);
  // Whether the item's picture at `edge` could not be had; such a tile shows its placeholder
  // and is not asked for again until the failures are forgotten.
  bool failed(const QString& key, int edge) const;
  // The library changed: every picture may be asked for again.
  void forgetFailures() { failed_.clear(); }

  int loading() const { return int(loading_.size()); }
  // Loads still waiting for their picture (the others are being cut).
  int fetching() const;
  int waiting() const { return int(waiting_.size()); }
  qint64 keptBytes() const { return bytes_; }
  int keptCount() const { return int(kept_.size()); }
  // Pictures cut so far, and how many of them were cut on the UI thread (never, by design).
  int cutCount() const { return cuts_; }
  int cutsOnUiThread() const { return cutsOnUiThread_; }

 signals:
  // A picture arrived; the grid repaints.
  void pictureReady();

 private:
  struct Kept {
    QImage image;
    int edge = 0;
    std::list<QString>::iterator order;
  };
  struct Loading {
    images::ImageSubscription subscription;
    int edge = 0;
    double devicePixelRatio = 1;
    bool cutting = false;
  };

  void pump();
  void pumpLater();
  void start(const Want& want);
  void arrived(const QString& key, int edge, const images::DecodedImage& image);
  void cut(const QString& key, int edge, QImage picture, bool onUiThread);
  void keep(const QString& key, int edge, QImage image);

  images::ImageCache& cache_;
  const TileImageSource& source_;
  QThreadPool* workers_;
  qint64 maxBytes_;
  qint64 bytes_ = 0;
  QHash<QString, Kept> kept_;
  std::list<QString> order_;  // least recently used first
  std::vector<Want> waiting_;
  std::unordered_map<QString, Loading> loading_;
  QHash<QString, int> failed_;  // key to the edge that failed
  bool pumpQueued_ = false;
  int cuts_ = 0;
  int cutsOnUiThread_ = 0;
  std::shared_ptr<TileThumbnails*> alive_;
};

}  // namespace vellora::views
