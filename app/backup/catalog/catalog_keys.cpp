/*
 * Checks content ids and builds the storage keys of base shards and delta slices. A shard is one
 * hexadecimal digit both in shardOfKey and in the object name from shardObjectKey, so an entry's
 * key leads to the object that holds it.
 */
#include "app/backup/catalog/catalog_keys.h"

#include <algorithm>

namespace vellora::backup {
namespace {

const QString kContentIdMessage = QStringLiteral("o SHA-256 em 64 hexadecimais minúsculos");

bool isLowerHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

}  // namespace

bool isContentId(QStringView text) {
  // Upper-case digits are refused, so one hash has one spelling as a key.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), isLowerHexDigit);
}

void checkContentIds(const QStringList& ids, int max) {
  if (ids.isEmpty() || ids.size() > max) {
    throw CatalogArgumentError(QStringLiteral("contentIds"),
                               QStringLiteral("de 1 a ") + QString::number(max));
  }
  for (const QString& id : ids) {
    if (!isContentId(id))
      throw CatalogArgumentError(QStringLiteral("contentIds"), kContentIdMessage);
  }
}

int shardOfKey(QStringView key) {
  if (key.isEmpty()) return 0;
  bool ok = false;
  // A key starting "b7" goes to shard 11; one starting "z" does not parse and goes to shard 0.
  const int digit = key.left(1).toInt(&ok, 16);
  return ok ? digit : 0;
}

QString shardObjectKey(const QString& prefix, const QString& baseId, int shard) {
  if (shard < 0 || shard > 15) throw std::out_of_range("shard");
  // Written in base 16: shard 10 is "a.json.gz".
  return prefix + QStringLiteral("c/b/") + baseId + QLatin1Char('/') + QString::number(shard, 16) +
         QStringLiteral(".json.gz");
}

QString sliceObjectKey(const QString& prefix, const QString& deltaId) {
  return prefix + QStringLiteral("c/d/") + deltaId + QStringLiteral(".json.gz");
}

QString cloudItemKey(const QString& contentId) {
  return QStringLiteral("c:") + contentId;
}

}  // namespace vellora::backup
