#include "app/library/thumbnail_queue.h"

namespace vellora::library {

int fitThumbnailSize(int nominal, std::optional<qint64>, std::optional<qint64>) {
  return nominal;
}

ThumbnailQueue::ThumbnailQueue(ThumbnailDiskCache& cache, database::LibraryIndexDatabase& db,
                               MediaBridge& media, LibraryLocator& locator)
    : cache_(cache), db_(db), media_(media), locator_(locator) {}

ThumbnailQueue::~ThumbnailQueue() = default;

QCoro::Task<bool> ThumbnailQueue::request(QString, bool) {
  co_return false;
}

QCoro::Task<QByteArray> ThumbnailQueue::thumbnailBytes(QString, int) {
  co_return QByteArray();
}

QCoro::Task<> ThumbnailQueue::runBackground(QStringList) {
  co_return;
}

QCoro::Task<> ThumbnailQueue::evict(QStringList) {
  co_return;
}

int ThumbnailQueue::versionOf(const QString&) const {
  return 0;
}

QCoro::Task<> ThumbnailQueue::reset() {
  co_return;
}

}  // namespace vellora::library
