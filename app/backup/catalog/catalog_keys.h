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

}  // namespace vellora::backup
