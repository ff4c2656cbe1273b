#pragma once

#include "engine/method_channel.h"

#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

namespace vellora::testing {

// A host for one channel on a ChannelRegistry: answers each method with a reply set by the
// test (methods without one get "not implemented") and records every call it got.
class FakeHost {
 public:
  using Answer = std::function<engine::MethodReply(const engine::MethodCall&)>;

  FakeHost(engine::ChannelRegistry* registry, QString channel)
      : registry_(registry), channel_(std::move(channel)) {
    registry_->setHandler(
        channel_, [this](const engine::MethodCall& call, engine::MethodResult result) {
          calls.push_back(call);
          const auto it = answers_.constFind(call.method);
          if (it == answers_.cend()) {
            result.notImplemented();
            return;
          }
          const engine::MethodReply reply = it.value()(call);
          if (holding_) {
            held_.push_back({result, reply});
          } else if (delayMs_ > 0) {
            QTimer::singleShot(delayMs_, [result, reply] { result.reply(reply); });
          } else {
            result.reply(reply);
          }
        });
  }
  ~FakeHost() { registry_->setHandler(channel_, {}); }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  void on(const QString& method, Answer answer) { answers_.insert(method, std::move(answer)); }
  void reply(const QString& method, engine::MethodReply reply) {
    on(method, [reply](const engine::MethodCall&) { return reply; });
  }
  void succeed(const QString& method, const QVariant& value) {
    reply(method, engine::MethodReply::success(value));
  }
  // Replies arrive this much later (the host's work takes time).
  void setDelayMs(int ms) { delayMs_ = ms; }
  // Replies wait until the test releases them (the host is busy), oldest first.
  void hold(bool on) { holding_ = on; }
  int heldCount() const { return static_cast<int>(held_.size()); }
  void releaseOne() {
    if (held_.empty()) return;
    const Held next = held_.front();
    held_.erase(held_.begin());
    next.result.reply(next.reply);
  }
  void releaseAll() {
    while (!held_.empty()) releaseOne();
  }

  std::vector<engine::MethodCall> calls;

 private:
  engine::ChannelRegistry* registry_;
  QString channel_;
  QHash<QString, Answer> answers_;
  int delayMs_ = 0;
  struct Held {
    engine::MethodResult result;
    engine::MethodReply reply;
  };
  bool holding_ = false;
  std::vector<Held> held_;
};

}  // namespace vellora::testing
