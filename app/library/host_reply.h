#pragma once

#include "engine/value.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace vellora::library {

// The host answered a call with a value of another type than the call expects (a map where
// a list belongs, an entry that is no byte block). Such a reply is never trusted; the error
// reaches the caller.
class HostReplyError : public std::runtime_error {
 public:
  explicit HostReplyError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

enum class ReplyType { list, map, boolean, bytes, integer };

// The value of a successful reply read as `type`: none for null, the value when it is of
// that type, HostReplyError otherwise. `what` names the call in the error ("media.trash").
std::optional<engine::Value> expectReply(const engine::Value& value, ReplyType type,
                                         const QString& what);

}  // namespace vellora::library
