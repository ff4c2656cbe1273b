#pragma once

#include "app/core/enum_text.h"
#include "app/core/value.h"
#include "app/database/tables/library_index_tables.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <tuple>

namespace vellora::library {

// Why a root cannot be read now: inside a trash folder, access refused, or not found.
VELLORA_ENUM(RootUnavailableReason, inTrash, denied, missing)

// What LibraryRoot::copyWith changes; an absent field keeps its value.
struct LibraryRootChanges {
  std::optional<QString> path = std::nullopt;
  std::optional<QString> displayName = std::nullopt;
  std::optional<QByteArray> bookmark = std::nullopt;
  std::optional<bool> available = std::nullopt;
  std::optional<RootUnavailableReason> unavailableReason = std::nullopt;
  std::optional<QDateTime> lastScanAt = std::nullopt;
  bool clearReason = false;  // wins over a given reason
};

// One folder the user added to the library. An immutable value; equality covers every field
// (the bookmark by content, times by instant).
struct LibraryRoot {
  QString id;           // 32 lower-case hex digits for roots added by the app
  QString path;         // absolute and normalised
  QString displayName;  // last segment of the path, or the whole path when that is empty
  std::optional<QByteArray> bookmark;
  QDateTime addedAt;  // UTC
  bool available = true;
  std::optional<RootUnavailableReason> unavailableReason;
  bool inBackup = true;
  std::optional<QDateTime> lastScanAt;  // UTC
  qint64 position = 0;

  // From its folder row; a row that is not available takes the reason remembered for its id,
  // or `missing`.
  static LibraryRoot fromRow(const database::LibraryFolderRow& row,
                             const QHash<QString, RootUnavailableReason>& reasons);
  // One entry of the older roots preference; none unless it has a non-empty "id" and "path",
  // a text "displayName" and an "addedAt" that parses. A "bookmark" text must be standard
  // Base64; one that is not makes the whole entry none.
  static std::optional<LibraryRoot> fromJson(const QJsonValue& value);

  // id, addedAt, inBackup and position never change; bookmark and lastScanAt can be
  // replaced but not cleared.
  LibraryRoot copyWith(const LibraryRootChanges& changes) const;

  auto fields() const {
    return std::tie(id, path, displayName, bookmark, addedAt, available, unavailableReason,
                    inBackup, lastScanAt, position);
  }
  VELLORA_VALUE(LibraryRoot)
};

// The last segment of a normalised path, or the whole path when that segment is empty ("/").
QString displayNameForPath(const QString& path);

// The path made absolute against the current folder, with ".", "..", repeated and trailing
// separators removed.
QString normalizeRootPath(const QString& path);

// Whether `inner` lies strictly inside `outer`, segment by segment (both normalised):
// "/photos/2024" is inside "/photos", "/photos2" is not.
bool isPathWithin(const QString& inner, const QString& outer);

// The absolute path of a stored relative path ("/"-separated) under a root.
QString joinRootPath(const QString& rootPath, const QString& relPath);

}  // namespace vellora::library
