/*
 * Turns field values into readable text and into JSON, with one overload per field type so that
 * the templates for optionals and companion values can pick the right form.
 */
#include "app/database/row_format.h"

namespace vellora::database {

void appendText(QString& out, const QString& v) {
  out += v;
}
void appendText(QString& out, qint64 v) {
  out += QString::number(v);
}
void appendText(QString& out, bool v) {
  out += v ? u"true" : u"false";
}
// Printed in local time, so the same instant reads differently in another time zone; the JSON form
// does not depend on the zone.
void appendText(QString& out, const QDateTime& v) {
  out += v.isValid() ? v.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                     : QStringLiteral("invalid");
}
void appendText(QString& out, const QByteArray& v) {
  out += u'[';
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (i) out += u", ";
    // The cast keeps bytes above 127 positive: 0xFF prints as 255, not -1.
    out += QString::number(static_cast<unsigned char>(v[i]));
  }
  out += u']';
}

void appendJson(JsonWriter& json, const QString& v) {
  json.value(QStringView(v));
}
void appendJson(JsonWriter& json, qint64 v) {
  json.value(v);
}
void appendJson(JsonWriter& json, bool v) {
  json.value(v);
}
void appendJson(JsonWriter& json, const QDateTime& v) {
  if (v.isValid()) {
    json.value(v.toMSecsSinceEpoch());
  } else {
    json.null();
  }
}
void appendJson(JsonWriter& json, const QByteArray& v) {
  json.beginArray();
  for (char c : v) json.value(qint64(static_cast<unsigned char>(c)));
  json.endArray();
}

}  // namespace vellora::database
