#pragma once

#include "engine/value.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::engine {

struct MethodCall {
  QString method;
  Value arguments;
};

// One answer to a method call: a value (possibly null), an error, or "not implemented"
// (the handler does not know the method, or no handler is set).
class MethodReply {
 public:
  enum class Kind { success, error, notImplemented };

  static MethodReply success(Value value = {});
  static MethodReply error(QString code, std::optional<QString> message = std::nullopt,
                           Value details = {});
  static MethodReply notImplemented();

  Kind kind() const { return kind_; }
  bool isSuccess() const { return kind_ == Kind::success; }
  bool isError() const { return kind_ == Kind::error; }
  bool isNotImplemented() const { return kind_ == Kind::notImplemented; }
  const Value& value() const { return value_; }
  const QString& errorCode() const { return errorCode_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const Value& errorDetails() const { return errorDetails_; }

  bool operator==(const MethodReply& other) const;

 private:
  Kind kind_ = Kind::notImplemented;
  Value value_;
  QString errorCode_;
  std::optional<QString> errorMessage_;
  Value errorDetails_;
};

namespace detail {
struct ResultToken;
}

// The reply side of one call, handed to a handler. Copyable; the first reply wins and later
// ones are ignored. May be used from any thread: the answer is always delivered to the
// caller on the caller's thread, through its event loop. A call whose every copy of the
// result is dropped without a reply is answered with the error "no_reply", so no caller
// waits forever.
class MethodResult {
 public:
  explicit MethodResult(std::shared_ptr<detail::ResultToken> token);

  void success(Value value = {}) const;
  void error(QString code, std::optional<QString> message = std::nullopt, Value details = {}) const;
  void notImplemented() const;
  void reply(MethodReply reply) const;

 private:
  std::shared_ptr<detail::ResultToken> token_;
};

using MethodCallHandler = std::function<void(const MethodCall&, MethodResult)>;

// The named-channel messenger: one handler per channel name on the host side, asynchronous
// calls from the app side. Lives on the UI thread; handlers run there, one call at a time.
class ChannelRegistry : public QObject {
  Q_OBJECT
 public:
  explicit ChannelRegistry(QObject* parent = nullptr);

  // Sets (or, with an empty handler, removes) the handler of a channel.
  void setHandler(const QString& channel, MethodCallHandler handler);
  bool hasHandler(const QString& channel) const;

  // Sends a call; the reply arrives asynchronously on the calling thread, even when the
  // handler answers at once. A channel without a handler answers "not implemented".
  // Arguments without a channel form are refused with the error "codec".
  QCoro::Task<MethodReply> invoke(QString channel, MethodCall call);

 signals:
  void handlerSet(const QString& channel);

 private:
  void dispatch(const QString& channel, const MethodCall& call, MethodResult result);

  QHash<QString, MethodCallHandler> handlers_;
};

// A channel by name over a registry: the host sets its handler, the app invokes methods.
class MethodChannel {
 public:
  MethodChannel(QString name, ChannelRegistry* registry);

  const QString& name() const { return name_; }
  void setMethodCallHandler(MethodCallHandler handler);
  QCoro::Task<MethodReply> invokeMethod(QString method, Value arguments = {}) const;

 private:
  QString name_;
  ChannelRegistry* registry_;
};

}  // namespace vellora::engine
