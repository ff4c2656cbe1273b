#pragma once

#include "app/core/clock.h"
#include "app/views/albums/album_names.h"
#include "app/views/albums/catalog_writer.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>
#include <vector>

namespace vellora::views {

// The album commands below the actions: each validates what it must, writes through the
// catalog writer and stamps the clock's time. Database errors reach the caller unchanged;
// validation errors are answered, never thrown. Each holds its collaborators, which must
// outlive it. UI thread only.

// The new album's id, or why the name was refused.
using CreateAlbumResult = std::variant<qint64, AlbumNameError>;

class CreateAlbumUseCase {
 public:
  CreateAlbumUseCase(CatalogWriter& writer, core::Clock& clock) : writer_(writer), clock_(clock) {}
  QCoro::Task<CreateAlbumResult> call(QString name);

 private:
  CatalogWriter& writer_;
  core::Clock& clock_;
};

struct RenameAlbumResult {
  bool succeeded = false;
  std::optional<AlbumNameError> error;
  bool operator==(const RenameAlbumResult&) const = default;
};

// An album that is gone answers not succeeded, without an error. A name that folds to the
// album's own key (a change of case, of accents) is accepted and rewrites the name.
class RenameAlbumUseCase {
 public:
  RenameAlbumUseCase(CatalogWriter& writer, core::Clock& clock) : writer_(writer), clock_(clock) {}
  QCoro::Task<RenameAlbumResult> call(qint64 albumId, QString name);

 private:
  CatalogWriter& writer_;
  core::Clock& clock_;
};

class DeleteAlbumUseCase {
 public:
  explicit DeleteAlbumUseCase(CatalogWriter& writer) : writer_(writer) {}
  QCoro::Task<> call(qint64 albumId);

 private:
  CatalogWriter& writer_;
};

class ReorderAlbumsUseCase {
 public:
  explicit ReorderAlbumsUseCase(CatalogWriter& writer) : writer_(writer) {}
  QCoro::Task<> call(std::vector<qint64> albumIds);

 private:
  CatalogWriter& writer_;
};

class SetAlbumCoverUseCase {
 public:
  SetAlbumCoverUseCase(CatalogWriter& writer, core::Clock& clock)
      : writer_(writer), clock_(clock) {}
  QCoro::Task<> call(qint64 albumId, QString coverKey);

 private:
  CatalogWriter& writer_;
  core::Clock& clock_;
};

struct AddToAlbumResult {
  qint64 added = 0;
  bool allAlreadyIn = false;  // keys were given and none of them was new to the album
  bool operator==(const AddToAlbumResult&) const = default;
};

// Keys already in the album keep their added time; new ones get the clock's time.
class AddToAlbumUseCase {
 public:
  AddToAlbumUseCase(CatalogWriter& writer, core::Clock& clock) : writer_(writer), clock_(clock) {}
  QCoro::Task<AddToAlbumResult> call(qint64 albumId, QStringList keys);

 private:
  CatalogWriter& writer_;
  core::Clock& clock_;
};

// Answers how many of the keys left the album.
class RemoveFromAlbumUseCase {
 public:
  explicit RemoveFromAlbumUseCase(CatalogWriter& writer) : writer_(writer) {}
  QCoro::Task<qint64> call(qint64 albumId, QStringList keys);

 private:
  CatalogWriter& writer_;
};

}  // namespace vellora::views
