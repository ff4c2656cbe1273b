#include "engine/value.h"

#include <QStringList>

namespace vellora::engine {
namespace {

// Whether every leaf of `value` (lists and maps walked through) is of a type `leaf` accepts.
bool everyChannelLeaf(const QVariant& value, bool (*leaf)(int typeId)) {
  switch (value.metaType().id()) {
    case QMetaType::QVariantList:
      for (const QVariant& element : value.toList()) {
        if (!everyChannelLeaf(element, leaf)) return false;
      }
      return true;
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!everyChannelLeaf(it.value(), leaf)) return false;
      }
      return true;
    }
    default:
      return leaf(value.metaType().id());
  }
}

// The leaves a channel carries as they are; a null pointer is the one more it accepts.
bool isPlainChannelLeaf(int typeId) {
  switch (typeId) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return true;
    default:
      return false;
  }
}

// Whether toChannelValue would give `value` back as it is: then the value is shared, not
// rebuilt, which matters for lists of thousands of paths sent and answered on the UI thread.
bool keepsChannelForm(const QVariant& value) {
  return everyChannelLeaf(value, &isPlainChannelLeaf);
}

}  // namespace

std::optional<Value> toChannelValue(const QVariant& value) {
  if (keepsChannelForm(value)) return value;
  if (!value.isValid() || value.isNull()) {
    // A null QString or QByteArray is still a text or a buffer, not null.
    switch (value.metaType().id()) {
      case QMetaType::QString:
        return Value(QString(""));
      case QMetaType::QByteArray:
        return Value(QByteArray(""));
      case QMetaType::UnknownType:
      case QMetaType::Nullptr:
        return Value();
      default:
        break;
    }
    if (!value.isValid()) return Value();
  }
  switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return Value(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong u = value.toULongLong();
      if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
      return Value(static_cast<qint64>(u));
    }
    case QMetaType::Float:
      return Value(value.toDouble());
    case QMetaType::QStringList: {
      QVariantList list;
      for (const QString& s : value.toStringList()) list.append(s);
      return Value(list);
    }
    case QMetaType::QVariantList: {
      QVariantList out;
      const QVariantList in = value.toList();
      out.reserve(in.size());
      for (const QVariant& element : in) {
        auto converted = toChannelValue(element);
        if (!converted) return std::nullopt;
        out.append(*converted);
      }
      return Value(out);
    }
    case QMetaType::QVariantMap: {
      QVariantMap out;
      const QVariantMap in = value.toMap();
      for (auto it = in.cbegin(); it != in.cend(); ++it) {
        auto converted = toChannelValue(it.value());
        if (!converted) return std::nullopt;
        out.insert(it.key(), *converted);
      }
      return Value(out);
    }
    default:
      return std::nullopt;
  }
}

bool isChannelValue(const QVariant& value) {
  return everyChannelLeaf(
      value, [](int typeId) { return typeId == QMetaType::Nullptr || isPlainChannelLeaf(typeId); });
}

}  // namespace vellora::engine
