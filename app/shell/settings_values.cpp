#include "app/shell/settings_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace vellora::shell {

QStringList decodeTextList(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return {};
  QStringList texts;
  for (const QJsonValue& element : document.array()) {
    // A list that is only partly texts was written by something else; the caller keeps what
    // it had rather than guess which part was meant.
    if (!element.isString()) throw TextListException("stored list holds a non-text element");
    texts << element.toString();
  }
  return texts;
}

}  // namespace vellora::shell
