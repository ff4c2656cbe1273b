#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace vellora::database {

// Writes compact JSON (no white space) with keys in the order they are written, for the
// columns and forms whose key order is fixed. Not thread-safe; one document per writer.
class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The key of the next member of the current object.
  void key(QStringView name);
  void key(const char* latin1);
  void value(QStringView text);
  void value(const char* utf8) { value(QString::fromUtf8(utf8)); }
  void value(qint64 number);
  void value(int number) { value(qint64(number)); }
  void value(double number);
  void value(bool flag);
  void null();
  // Appends already-encoded JSON as the next value.
  void raw(const QByteArray& json);

  QByteArray take() { return std::move(out_); }
  const QByteArray& text() const { return out_; }

 private:
  void beforeValue();
  QByteArray out_;
  // Per open container: whether it already holds a member.
  std::vector<bool> nonEmpty_;
  bool afterKey_ = false;
};

// A JSON string literal (with its quotes) of a text.
QByteArray jsonString(QStringView text);

}  // namespace vellora::database
