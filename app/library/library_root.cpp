/*
 * Builds root values from database rows and from the older JSON entries, and holds the path rules
 * that the root store and the locator share. The path functions work on text alone and expect
 * normalised input, except normalizeRootPath(), which produces it.
 */
#include "app/library/library_root.h"

#include "app/library/date_parsing.h"

#include <QDir>
#include <QJsonObject>

namespace vellora::library {

LibraryRoot LibraryRoot::fromRow(const database::LibraryFolderRow& row,
                                 const QHash<QString, RootUnavailableReason>& reasons) {
  LibraryRoot root;
  root.id = row.id;
  root.path = row.path;
  root.displayName = row.displayName;
  root.bookmark = row.bookmark;
  root.addedAt = row.addedAt.toUTC();
  root.available = row.available;
  if (!row.available) {
    // An available row gets no reason, even if one is still remembered for its id.
    root.unavailableReason = reasons.value(row.id, RootUnavailableReason::missing);
  }
  root.inBackup = row.inBackup;
  if (row.lastScanAt) root.lastScanAt = row.lastScanAt->toUTC();
  root.position = row.position;
  return root;
}

std::optional<LibraryRoot> LibraryRoot::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue id = o.value(QStringLiteral("id"));
  const QJsonValue path = o.value(QStringLiteral("path"));
  const QJsonValue displayName = o.value(QStringLiteral("displayName"));
  const QJsonValue addedAt = o.value(QStringLiteral("addedAt"));
  if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
  if (!path.isString() || path.toString().isEmpty()) return std::nullopt;
  if (!displayName.isString() || !addedAt.isString()) return std::nullopt;
  const std::optional<QDateTime> added = tryParseDateTime(addedAt.toString());
  if (!added) return std::nullopt;

  LibraryRoot root;
  const QJsonValue bookmark = o.value(QStringLiteral("bookmark"));
  // A bookmark that is absent or not text is no error: the root is built without one.
  if (bookmark.isString()) {
    // The strict option matters: by default Qt skips invalid characters and would return damaged
    // bytes as a bookmark.
    const auto decoded = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    root.bookmark = *decoded;
  }
  root.id = id.toString();
  root.path = path.toString();
  root.displayName = displayName.toString();
  // The other fields keep their defaults, so position is 0 here and the import assigns the real
  // one.
  root.addedAt = added->toUTC();
  return root;
}

LibraryRoot LibraryRoot::copyWith(const LibraryRootChanges& changes) const {
  LibraryRoot out = *this;
  if (changes.path) out.path = *changes.path;
  if (changes.displayName) out.displayName = *changes.displayName;
  if (changes.bookmark) out.bookmark = *changes.bookmark;
  if (changes.available) out.available = *changes.available;
  // Setting `available` does not touch the reason: a caller that makes a root available again must
  // also set clearReason, or the old reason stays.
  if (changes.unavailableReason) out.unavailableReason = changes.unavailableReason;
  if (changes.lastScanAt) out.lastScanAt = changes.lastScanAt->toUTC();
  if (changes.clearReason) out.unavailableReason.reset();
  return out;
}

QString displayNameForPath(const QString& path) {
  // "/photos/2024" gives "2024"; "/" gives an empty segment, so the path itself is used.
  const QString last = path.section(u'/', -1);
  return last.isEmpty() ? path : last;
}

QString normalizeRootPath(const QString& path) {
  // cleanPath works on the text and does not resolve symbolic links: "/photos/../music/" becomes
  // "/music".
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool isPathWithin(const QString& inner, const QString& outer) {
  if (inner == outer) return false;
  // "/" already ends in the separator, so the test below would look one character too far: in
  // "/photos" it would find "p".
  if (outer == u"/") return inner.startsWith(u'/');
  // The index is in range: `inner` starts with `outer` and differs from it, so it is longer.
  return inner.startsWith(outer) && inner.at(outer.size()) == u'/';
}

QString joinRootPath(const QString& rootPath, const QString& relPath) {
  QString out = rootPath;
  for (const QString& segment : relPath.split(u'/', Qt::SkipEmptyParts)) {
    // A root of "/" already has its separator, so "a.jpg" gives "/a.jpg" and not "//a.jpg". An
    // empty relative path gives the root itself.
    if (!out.endsWith(u'/')) out += u'/';
    out += segment;
  }
  return out;
}

}  // namespace vellora::library
