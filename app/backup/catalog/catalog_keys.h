#pragma once

#include "app/kit/base/json_text.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vellora::backup {

// A bad argument of a catalog routine: which argument, and a message in Portuguese. The
// offending value is never echoed.
class CatalogArgumentError : public std::invalid_argument {
 public:
  CatalogArgumentError(QString name, QString message)
      : std::invalid_argument((name + QStringLiteral(": ") + message).toStdString()),
        name_(std::move(name)),
        message_(std::move(message)) {}
  const QString& name() const { return name_; }
  const QString& message() const { return message_; }

 private:
  QString name_;
  QString message_;
};

// The SHA-256 of an original as 64 lower-case hexadecimal digits.
bool isContentId(QStringView text);
// Fails on the first problem: an empty list or one longer than `max` ("de 1 a <max>"),
// then the first id that is not a content id.
void checkContentIds(const QStringList& ids, int max);

// 0 to 15: the key's first character as a hexadecimal digit; 0 when there is none.
int shardOfKey(QStringView key);
// "<prefix>c/b/<base id>/<shard digit>.json.gz"; a shard outside 0..15 is std::out_of_range.
QString shardObjectKey(const QString& prefix, const QString& baseId, int shard);
// "<prefix>c/d/<delta id>.json.gz".
QString sliceObjectKey(const QString& prefix, const QString& deltaId);
// The item key of an item that lives only in the cloud: "c:" + content id.
QString cloudItemKey(const QString& contentId);

// One stored object of a batch item: its size, media type and, when known, SHA-256.
struct ContentObject {
  qint64 size = 0;
  QString mime;
  std::optional<QString> sha256;
};

// One item of a batch opening: the original ("o") always, the pair ("p"), thumbnail ("t")
// and screen preview ("s") when the item has them. The original's digest is the content id,
// so it never carries "sha256".
class ContentDescriptor {
 public:
  // Throws CatalogArgumentError on "contentId" for an id that is not a content id.
  ContentDescriptor(QString contentId, ContentObject original,
                    std::optional<ContentObject> pair = {}, std::optional<ContentObject> thumb = {},
                    std::optional<ContentObject> screen = {});
  const QString& contentId() const { return contentId_; }
  kit::JsonObject toJson() const;

 private:
  QString contentId_;
  ContentObject original_;
  std::optional<ContentObject> pair_;
  std::optional<ContentObject> thumb_;
  std::optional<ContentObject> screen_;
};

}  // namespace vellora::backup
