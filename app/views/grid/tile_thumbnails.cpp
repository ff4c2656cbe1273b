/*
 * Loads, cuts and keeps the square pictures that tiles paint. A request passes from want() through
 * waiting_ and pump() to start(); the decoded image reaches arrived(), which hands the cutting to
 * a worker, and the result returns to the UI thread in cut() and is stored by keep(). The
 * pictureReady signal then lets the grid repaint and pick the picture up with find(). An entry in
 * loading_ holds one of the kMaxLoading places from start() until its cut is delivered, it fails
 * or its tile is dropped. Members are touched on the UI thread only; workers receive copies.
 */
#include "app/views/grid/tile_thumbnails.h"

#include "app/library/images/library_image_source.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace vellora::views {

int thumbnailTier(double tileExtent, double devicePixelRatio) {
  // A 150-unit tile at ratio 2 needs 300 pixels and gets tier 384. Above 512 pixels the tier stays
  // 512, and coverSquare() enlarges the picture.
  const double p = tileExtent * devicePixelRatio;
  if (p <= 256) return 256;
  if (p <= 384) return 384;
  return 512;
}

std::unique_ptr<images::ImageProvider> LibraryTileImages::thumbnail(const library::MediaEntry& item,
                                                                    int tier) const {
  return std::make_unique<images::LibraryThumbnailImage>(source_.thumbnail(item, tier));
}

QImage coverSquare(const QImage& picture, int edge) {
  if (picture.isNull() || edge <= 0) return {};
  const QSize size = picture.size();
  const int side = std::min(size.width(), size.height());
  // A 400 x 300 picture gives side 300 at x = 50, y = 0, losing 50 columns on each side. Cropping
  // before scaling keeps the proportions, although the scaling itself ignores them.
  const QRect middle((size.width() - side) / 2, (size.height() - side) / 2, side, side);
  QImage square = picture.copy(middle).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (side != edge) {
    square = square.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return square;
}

TileThumbnails::TileThumbnails(images::ImageCache& cache, const TileImageSource& source,
                               QThreadPool* workers, qint64 maxBytes, QObject* parent)
    : QObject(parent),
      cache_(cache),
      source_(source),
      workers_(workers ? workers : &cache.workers()),
      maxBytes_(maxBytes),
      alive_(std::make_shared<TileThumbnails*>(this)) {}

TileThumbnails::~TileThumbnails() {
  // Cuts still running find the token empty and drop their picture.
  *alive_ = nullptr;
}

// The pointer leads into kept_, so use it at once and don't hold it across anything that may add
// or evict pictures.
const QImage* TileThumbnails::find(const QString& key, int edge) {
  const auto it = kept_.find(key);
  if (it == kept_.end() || it->edge != edge) return nullptr;
  // Splicing moves the list node without invalidating iterators, so the one stored in the entry
  // stays good.
  order_.splice(order_.end(), order_, it->order);
  return &it->image;
}

int TileThumbnails::fetching() const {
  return int(std::count_if(loading_.begin(), loading_.end(),
                           [](const auto& entry) { return !entry.second.cutting; }));
}

bool TileThumbnails::failed(const QString& key, int edge) const {
  const auto it = failed_.constFind(key);
  return it != failed_.cend() && *it == edge;
}

void TileThumbnails::want(std::vector<Want> wants) {
  Q_ASSERT(QThread::currentThread() == thread());
  // Loads whose tile left the frame stop listening; waiting ones are simply replaced.
  QSet<QString> wanted;
  wanted.reserve(qsizetype(wants.size()));
  for (const Want& w : wants) wanted.insert(w.item.key());
  for (auto it = loading_.begin(); it != loading_.end();) {
    // Erasing the entry ends its subscription and frees its place. An entry being cut stays,
    // because its picture is nearly done and cut() will remove it.
    if (!it->second.cutting && !wanted.contains(it->first)) {
      it = loading_.erase(it);
    } else {
      ++it;
    }
  }
  waiting_.clear();
  for (Want& w : wants) {
    const QString key = w.item.key();
    // One load per key, whatever the edge. If the tile was resized meanwhile, the finished picture
    // misses in find() and a later frame can ask for the new edge.
    if (loading_.count(key) != 0) continue;
    const auto kept = kept_.constFind(key);
    if (kept != kept_.cend() && kept->edge == w.edge) continue;
    if (failed(key, w.edge)) continue;
    waiting_.push_back(std::move(w));
  }
  pump();
}

void TileThumbnails::pump() {
  std::size_t next = 0;
  while (int(loading_.size()) < kMaxLoading && next < waiting_.size()) start(waiting_[next++]);
  waiting_.erase(waiting_.begin(), waiting_.begin() + long(next));
}

// Used on failure, which may be reported inside listen() while pump() is still walking waiting_;
// pumping directly would re-enter that loop. Several failures in a row share one queued call.
void TileThumbnails::pumpLater() {
  if (pumpQueued_) return;
  pumpQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before pumping, so a load that fails at once during this pump can queue the next
        // one.
        pumpQueued_ = false;
        pump();
      },
      Qt::QueuedConnection);
}

void TileThumbnails::start(const Want& want) {
  const QString key = want.item.key();
  const int edge = want.edge;
  // The entry must exist before listen() is called, since arrived() ignores a key it doesn't find
  // here.
  Loading& loading = loading_[key];
  loading.edge = edge;
  loading.devicePixelRatio = want.devicePixelRatio;
  const std::unique_ptr<images::ImageProvider> provider = source_.thumbnail(want.item, want.tier);
  const std::shared_ptr<TileThumbnails*> alive = alive_;
  // A stream that already holds the picture answers within listen(): the hold is stored first.
  auto subscription =
      provider->resolve(cache_)->listen({[alive, key, edge](const images::DecodedImage& image) {
                                           if (*alive) (*alive)->arrived(key, edge, image);
                                         },
                                         [alive, key, edge](const images::ImageError&) {
                                           // No picture: the tile shows its placeholder.
                                           if (!*alive) return;
                                           (*alive)->loading_.erase(key);
                                           (*alive)->failed_.insert(key, edge);
                                           (*alive)->pumpLater();
                                           emit(*alive)->pictureReady();
                                         }});
  // Looked up afresh because an immediate failure has already erased the entry, leaving the
  // reference above dangling. In that case the subscription is simply dropped.
  const auto it = loading_.find(key);
  if (it != loading_.end() && !it->second.subscription.active()) {
    it->second.subscription = std::move(subscription);
  }
}

void TileThumbnails::arrived(const QString& key, int edge, const images::DecodedImage& image) {
  const auto it = loading_.find(key);
  if (it == loading_.end() || it->second.cutting || !image || image->isNull()) return;
  // From here want() no longer drops the load, and a second delivery for the same key is ignored.
  it->second.cutting = true;
  QImage picture = image->frames.first();
  const double dpr = it->second.devicePixelRatio;
  const std::shared_ptr<TileThumbnails*> alive = alive_;
  // The job captures values only and merely passes the token along. The token is read and cleared
  // on the UI thread, so no lock is needed.
  workers_->start([alive, key, edge, dpr, picture = std::move(picture)] {
    QImage square = coverSquare(picture, edge);
    square.setDevicePixelRatio(dpr);
    // Measured here, in the worker job, because the lambda below already runs on the UI thread.
    const bool onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // Delivered through the application, which outlives this object; the token tells
    // whether it is still there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, key, edge, onUiThread, square = std::move(square)]() mutable {
          if (*alive) (*alive)->cut(key, edge, std::move(square), onUiThread);
        },
        Qt::QueuedConnection);
  });
}

void TileThumbnails::cut(const QString& key, int edge, QImage picture, bool onUiThread) {
  ++cuts_;
  if (onUiThread) ++cutsOnUiThread_;
  // The place is given back before pump(), so the next waiting tile can take it.
  loading_.erase(key);
  if (!picture.isNull()) keep(key, edge, std::move(picture));
  pump();
  emit pictureReady();
}

void TileThumbnails::keep(const QString& key, int edge, QImage image) {
  // An older cut of this key, perhaps at another edge, goes first along with its bytes and list
  // node, so each key has exactly one place in order_.
  const auto old = kept_.find(key);
  if (old != kept_.end()) {
    bytes_ -= old->image.sizeInBytes();
    order_.erase(old->order);
    kept_.erase(old);
  }
  bytes_ += image.sizeInBytes();
  order_.push_back(key);
  kept_.insert(key, Kept{std::move(image), edge, std::prev(order_.end())});
  // The newest picture stays even if it alone exceeds the budget. At four bytes per pixel a
  // 1024-pixel square takes 4 MiB, so the default budget holds 40 of them.
  while (bytes_ > maxBytes_ && order_.size() > 1) {
    const auto first = kept_.find(order_.front());
    bytes_ -= first->image.sizeInBytes();
    kept_.erase(first);
    order_.pop_front();
  }
}

}  // namespace vellora::views
