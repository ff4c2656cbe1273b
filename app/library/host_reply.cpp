/*
 * Checks that a host reply holds the kind of value the caller expects before the caller reads it.
 * expectReply lets null through as none, then compares the exact meta type and throws with both
 * type names when they differ.
 */
#include "app/library/host_reply.h"

#include <QMetaType>

namespace vellora::library {
namespace {

bool isOfType(const engine::Value& value, ReplyType type) {
  switch (type) {
    case ReplyType::list:
      return value.typeId() == QMetaType::QVariantList;
    case ReplyType::map:
      return value.typeId() == QMetaType::QVariantMap;
    case ReplyType::boolean:
      return value.typeId() == QMetaType::Bool;
    case ReplyType::bytes:
      return value.typeId() == QMetaType::QByteArray;
    case ReplyType::integer:
      // No conversion is tried: a value held as a plain int does not count as an integer here.
      return value.typeId() == QMetaType::LongLong;
  }
  return false;
}

const char* typeLabel(ReplyType type) {
  switch (type) {
    case ReplyType::list:
      return "list";
    case ReplyType::map:
      return "map";
    case ReplyType::boolean:
      return "boolean";
    case ReplyType::bytes:
      return "bytes";
    case ReplyType::integer:
      return "integer";
  }
  return "?";
}

}  // namespace

std::optional<engine::Value> expectReply(const engine::Value& value, ReplyType type,
                                         const QString& what) {
  // Tested before the type, so a null reply gives none whichever type was asked for.
  if (value.isNull() || !value.isValid()) return std::nullopt;
  if (!isOfType(value, type)) {
    throw HostReplyError(
        QStringLiteral("%1: expected %2, got %3")
            .arg(what, QLatin1String(typeLabel(type)), QLatin1String(value.typeName())));
  }
  return value;
}

}  // namespace vellora::library
