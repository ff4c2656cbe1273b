/*
 * Reads and writes settings as text over a JSON preferences store. Reads pass through textForm,
 * which turns the stored JSON type into a string, while writes hand over a JSON string whatever
 * the text looks like. Each method waits for the store's own task before it finishes.
 */
#include "app/shell/preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vellora::shell {
namespace {

std::optional<QString> textForm(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Whole numbers read without a decimal point or exponent, so 240.0 gives "240". The bound
      // lies just under 2^53 (about 9.007e15), up to which a double holds whole numbers exactly,
      // and it keeps the cast within qint64.
      if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
      // Seventeen significant digits are enough to get the same double back, at the price of long
      // forms: 0.1 reads as "0.10000000000000001".
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // A key stored as null therefore reads like an absent one in getString.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  return std::nullopt;
}

}  // namespace

PreferenceStore::PreferenceStore() : platform_(PreferencesFile::shared()) {}

PreferenceStore::PreferenceStore(std::shared_ptr<PreferencesFile> platform)
    : platform_(std::move(platform)) {}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<std::optional<QString>> PreferenceStore::getString(QString key) {
  auto read = platform_->value(key);
  const std::optional<QJsonValue> value = co_await std::move(read);
  if (!value) co_return std::nullopt;
  co_return textForm(*value);
}

QCoro::Task<QMap<QString, QString>> PreferenceStore::readAll() {
  auto read = platform_->values();
  const QJsonObject values = co_await std::move(read);
  QMap<QString, QString> texts;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (auto text = textForm(it.value())) texts.insert(it.key(), *text);
  }
  co_return texts;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<> PreferenceStore::setString(QString key, QString value) {
  auto written = platform_->write(key, QJsonValue(value));
  co_await std::move(written);
}

QCoro::Task<> PreferenceStore::removePreference(QString key) {
  auto written = platform_->write(key, std::nullopt);
  co_await std::move(written);
}

}  // namespace vellora::shell
