#pragma once

// The cloud side of the views' data, faked: snapshots made of plain lists, and an uploader
// that a test binds, loads and makes publish.

#include "app/views/data/cloud_catalog.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace vellora::testing {

class FakeSnapshot final : public views::CatalogSnapshot {
 public:
  // `present` records count as present; `deleted` ones only in mediaCount().
  std::vector<database::CatalogMediaEntry> present;
  std::size_t deleted = 0;
  QHash<QString, QSet<QString>> live;  // entity to its live keys

  std::size_t mediaCount() const override { return present.size() + deleted; }
  QSet<QString> liveKeysOf(const QString& entity) const override { return live.value(entity); }
  views::PresentMedia presentMedia() const override {
    if (!shared_)
      shared_ = std::make_shared<const std::vector<database::CatalogMediaEntry>>(present);
    return shared_;
  }

 private:
  mutable views::PresentMedia shared_;
};

inline std::shared_ptr<FakeSnapshot> snapshotWithMarks(const QString& entity,
                                                       const QSet<QString>& keys) {
  auto snapshot = std::make_shared<FakeSnapshot>();
  snapshot->live.insert(entity, keys);
  return snapshot;
}

// A present record for the content id, taken at `takenAtMs`.
inline database::CatalogMediaEntry cloudRecord(const QString& contentId, qint64 takenAtMs) {
  database::CatalogMediaEntry state;
  state.contentId = contentId;
  database::CatalogMedia media;
  media.takenAt = takenAtMs;
  media.width = 100;
  media.height = 100;
  media.name = contentId.left(8) + QStringLiteral(".jpg");
  state.media = media;
  return state;
}

class FakeCloudCatalog final : public views::CloudCatalogSource {
 public:
  views::SnapshotRef current = views::emptyCatalogSnapshot();
  bool bound = false;
  bool loaded = false;

  views::SnapshotRef snapshot() const override { return current; }
  core::Stream<views::SnapshotRef> snapshots() const override { return publisher_.stream(); }
  bool isBound() const override { return bound; }
  bool catalogLoaded() const override { return loaded; }

  void publish(views::SnapshotRef snapshot) {
    current = std::move(snapshot);
    publisher_.publish(current);
  }

 private:
  core::Publisher<views::SnapshotRef> publisher_;
};

}  // namespace vellora::testing
