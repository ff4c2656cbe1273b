#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <coroutine>

namespace vellora::engine {

MethodReply MethodReply::success(Value value) {
  MethodReply reply;
  reply.kind_ = Kind::success;
  reply.value_ = std::move(value);
  return reply;
}

MethodReply MethodReply::error(QString code, std::optional<QString> message, Value details) {
  MethodReply reply;
  reply.kind_ = Kind::error;
  reply.errorCode_ = std::move(code);
  reply.errorMessage_ = std::move(message);
  reply.errorDetails_ = std::move(details);
  return reply;
}

MethodReply MethodReply::notImplemented() {
  return MethodReply();
}

bool MethodReply::operator==(const MethodReply& other) const {
  return kind_ == other.kind_ && value_ == other.value_ && errorCode_ == other.errorCode_ &&
         errorMessage_ == other.errorMessage_ && errorDetails_ == other.errorDetails_;
}

namespace detail {

// Shared between the awaiting caller and every copy of the MethodResult.
struct PendingReply {
  QMutex mutex;
  bool replied = false;
  std::optional<MethodReply> reply;
  std::coroutine_handle<> waiter;
  QPointer<QObject> callerContext;  // lives on the caller's thread

  void deliver(MethodReply answer) {
    QPointer<QObject> context;
    {
      QMutexLocker lock(&mutex);
      if (replied) return;
      replied = true;
      reply = std::move(answer);
      context = callerContext;
    }
    // While the application object is torn down it deletes the events still queued, with
    // its event lists locked; a reply dropped with such an event must not queue another,
    // and nobody is left to resume.
    if (!context || QCoreApplication::closingDown()) return;
    QMetaObject::invokeMethod(
        context,
        [context, handle = waiter]() {
          context->deleteLater();
          handle.resume();
        },
        Qt::QueuedConnection);
  }
};

// Keeps the PendingReply alive for as long as any MethodResult copy exists; when the last
// copy goes without a reply, answers "no_reply".
struct ResultToken {
  std::shared_ptr<PendingReply> pending;
  ~ResultToken() {
    if (pending) pending->deliver(MethodReply::error(QStringLiteral("no_reply")));
  }
};

}  // namespace detail

namespace {

// Posts the call to the registry's thread when the caller suspends; the token travels
// with it into the handler's result.
struct ReplyAwaiter {
  std::shared_ptr<detail::PendingReply> pending;
  std::shared_ptr<detail::ResultToken> token;
  QPointer<ChannelRegistry> registry;
  QString channel;
  MethodCall call;
  void (*dispatch)(ChannelRegistry*, const QString&, const MethodCall&, MethodResult);

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    pending->waiter = handle;
    pending->callerContext = new QObject();  // affinity: the awaiting thread
    QMetaObject::invokeMethod(
        registry.data(),
        [registry = registry, channel = channel, call = call, token = std::move(token),
         dispatch = dispatch]() mutable {
          if (registry) dispatch(registry, channel, call, MethodResult(std::move(token)));
        },
        Qt::QueuedConnection);
  }
  MethodReply await_resume() { return *pending->reply; }
};

}  // namespace

MethodResult::MethodResult(std::shared_ptr<detail::ResultToken> token) : token_(std::move(token)) {}

void MethodResult::reply(MethodReply answer) const {
  if (answer.isSuccess()) {
    auto normalised = toChannelValue(answer.value());
    if (!normalised) {
      token_->pending->deliver(
          MethodReply::error(QStringLiteral("codec"), QStringLiteral("reply has no channel form")));
      return;
    }
    answer = MethodReply::success(*normalised);
  } else if (answer.isError()) {
    auto details = toChannelValue(answer.errorDetails());
    answer =
        MethodReply::error(answer.errorCode(), answer.errorMessage(), details ? *details : Value());
  }
  token_->pending->deliver(std::move(answer));
}

void MethodResult::success(Value value) const {
  reply(MethodReply::success(std::move(value)));
}

void MethodResult::error(QString code, std::optional<QString> message, Value details) const {
  reply(MethodReply::error(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() const {
  reply(MethodReply::notImplemented());
}

ChannelRegistry::ChannelRegistry(QObject* parent) : QObject(parent) {}

void ChannelRegistry::setHandler(const QString& channel, MethodCallHandler handler) {
  if (handler) {
    handlers_.insert(channel, std::move(handler));
    emit handlerSet(channel);
  } else {
    handlers_.remove(channel);
  }
}

bool ChannelRegistry::hasHandler(const QString& channel) const {
  return handlers_.contains(channel);
}

void ChannelRegistry::dispatch(const QString& channel, const MethodCall& call,
                               MethodResult result) {
  auto it = handlers_.constFind(channel);
  if (it == handlers_.cend()) {
    result.notImplemented();
    return;
  }
  // Copy: a handler may replace itself while it runs.
  MethodCallHandler handler = it.value();
  handler(call, std::move(result));
}

QCoro::Task<MethodReply> ChannelRegistry::invoke(QString channel, MethodCall call) {
  auto arguments = toChannelValue(call.arguments);
  if (!arguments) {
    co_return MethodReply::error(QStringLiteral("codec"),
                                 QStringLiteral("argument has no channel form"));
  }
  call.arguments = *arguments;

  auto pending = std::make_shared<detail::PendingReply>();
  auto token = std::make_shared<detail::ResultToken>();
  token->pending = pending;
  // Awaited by move: whichever object the compiler awaits owns the token alone.
  ReplyAwaiter awaiter{pending,
                       std::move(token),
                       QPointer<ChannelRegistry>(this),
                       channel,
                       call,
                       [](ChannelRegistry* registry, const QString& name, const MethodCall& c,
                          MethodResult result) { registry->dispatch(name, c, std::move(result)); }};
  co_return co_await std::move(awaiter);
}

MethodChannel::MethodChannel(QString name, ChannelRegistry* registry)
    : name_(std::move(name)), registry_(registry) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  registry_->setHandler(name_, std::move(handler));
}

QCoro::Task<MethodReply> MethodChannel::invokeMethod(QString method, Value arguments) const {
  return registry_->invoke(name_, MethodCall{std::move(method), std::move(arguments)});
}

}  // namespace vellora::engine
