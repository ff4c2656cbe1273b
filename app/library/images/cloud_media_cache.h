#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::images {

// The cloud's image cache as the image providers use it: the stored thumbnail and display
// image of a cloud item by content id, or none when it holds none. The cloud account builds the
// real one; until then tests hand in their own. UI thread only.
class CloudMediaCache {
 public:
  virtual ~CloudMediaCache() = default;
  virtual QCoro::Task<std::optional<QByteArray>> thumbnail(QString contentId) = 0;
  virtual QCoro::Task<std::optional<QByteArray>> displayImage(QString contentId) = 0;
};

// The app's cloud media cache while no cloud account can be signed in: it holds no image, so
// every cloud picture shows its placeholder.
class EmptyCloudMediaCache final : public CloudMediaCache {
 public:
  QCoro::Task<std::optional<QByteArray>> thumbnail(QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QByteArray>> displayImage(QString) override { co_return std::nullopt; }
};

}  // namespace vellora::images
