#pragma once

// The local writes that bring albums, album members and favourites in line with the
// account's cloud catalog: what the album change tracker's reconcile decided, in the shape
// the catalog store applies it. Plain immutable values with ==. Any thread.

#include <QDateTime>
#include <QString>

#include <optional>

namespace vellora::database {

// A favourite that came from the account (written with from_account true).
struct FavoriteAdd {
  QString mediaKey;
  QDateTime createdAt;
  QString contentId;

  friend bool operator==(const FavoriteAdd&, const FavoriteAdd&) = default;
};

// An album that only the account knew: a new local row (from_account true).
struct AlbumInsert {
  QString uid;
  QString hlc;
  QString name;
  qint64 position = 0;
  std::optional<QString> coverKey;

  friend bool operator==(const AlbumInsert&, const AlbumInsert&) = default;
};

// A local album brought in line: uid and stamp always; the rest only when set (the cover
// when coverChanged, possibly to none).
struct AlbumUpdate {
  qint64 localId = 0;
  QString uid;
  QString hlc;
  std::optional<QString> name;
  std::optional<qint64> position;
  bool coverChanged = false;
  std::optional<QString> coverKey;

  friend bool operator==(const AlbumUpdate&, const AlbumUpdate&) = default;
};

// A member that came from the account, for the album of that uid.
struct AlbumItemInsert {
  QString albumUid;
  QString mediaKey;
  QString contentId;
  QDateTime addedAt;

  friend bool operator==(const AlbumItemInsert&, const AlbumItemInsert&) = default;
};

struct AlbumItemRemoval {
  qint64 albumId = 0;
  QString mediaKey;

  friend bool operator==(const AlbumItemRemoval&, const AlbumItemRemoval&) = default;
};

// The stamp an album was last sent to the cloud catalog with.
struct AlbumCloudStamp {
  qint64 albumId = 0;
  QString uid;
  QString hlc;

  friend bool operator==(const AlbumCloudStamp&, const AlbumCloudStamp&) = default;
};

}  // namespace vellora::database
