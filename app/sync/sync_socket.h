#pragma once

// The realtime websocket of the sync engine. While an account is bound it stays open to the
// service, which greets it ("hello"), announces new sync sequence numbers ("changed") and media
// changes ("media_changed"); those reach the engine through four callbacks. The socket pings
// every 30 s and, when a connect fails or a connection ends, tries again after 2, 4, 8, 16,
// 32 and then every 60 s, starting over after a hello. A lost session disables it until the
// next start. Incoming messages and frames above 64 KiB end the connection like a drop.
//
// The caller and the timer scheduler outlive it. UI thread only.

#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/api/sync_http_client.h"
#include "app/core/stream.h"
#include "app/core/value.h"
#include "app/kit/base/timer_scheduler.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>

class QWebSocket;

namespace vellora::sync {

inline constexpr QStringView kSyncSocketPath = u"/v1/sync/vellora/ws";

struct HelloMessage {
  qint64 seq = 0;
  qint64 maxSchemaVersion = 0;
  auto fields() const { return std::tie(seq, maxSchemaVersion); }
  VELLORA_VALUE(HelloMessage)
};

struct ChangedMessage {
  qint64 seq = 0;
  auto fields() const { return std::tie(seq); }
  VELLORA_VALUE(ChangedMessage)
};

struct MediaChangedMessage {
  qint64 seq = 0;
  auto fields() const { return std::tie(seq); }
  VELLORA_VALUE(MediaChangedMessage)
};

using SocketMessage = std::variant<HelloMessage, ChangedMessage, MediaChangedMessage>;

// A text frame of the service; none for "pong", text that is not a JSON object, another type,
// or a missing or non-integer "seq" or "server_time".
std::optional<SocketMessage> parseSocketMessage(const QString& text);

// The API URL of `path` with its scheme turned into "wss" (from "https") or "ws".
QUrl syncSocketUri(const cloud::SyncHttpClient& http, const QString& path);

// One open connection: its texts in order (non-text frames and empty texts are dropped), then
// one end, whether an error or the close.
class SocketConnection {
 public:
  virtual ~SocketConnection() = default;
  [[nodiscard]] virtual core::Subscription listen(std::function<void(const QString&)> onText,
                                                  std::function<void()> onEnd) = 0;
  virtual void sendText(const QString& text) = 0;
  // Never fails.
  virtual QCoro::Task<> close() = 0;
};

// A QWebSocket as a SocketConnection. Texts that arrive before anyone listens (the service
// greets at once) are kept and handed on, in order, on the turn after listen(). The socket is
// deleted later, so ending a connection from inside one of its own signals is safe.
class WebSocketConnection final : public SocketConnection {
 public:
  struct State;

  // Connects the socket's signals to a new state; call it before the socket opens so that
  // nothing it hears is missed.
  static std::shared_ptr<State> watch(QWebSocket& socket);

  WebSocketConnection(std::unique_ptr<QWebSocket> socket, std::shared_ptr<State> state);
  ~WebSocketConnection() override;

  core::Subscription listen(std::function<void(const QString&)> onText,
                            std::function<void()> onEnd) override;
  void sendText(const QString& text) override;
  QCoro::Task<> close() override;

 private:
  QWebSocket* socket_;
  std::shared_ptr<State> state_;
};

// Opens the sync websocket through `caller.run`: the access token goes as the one header
// "Authorization: Bearer …". Failures as the connector raises them ("websocket", "timeout"),
// session failures as the caller does.
QCoro::Task<std::unique_ptr<SocketConnection>> openSyncSocket(cloud::AuthorizedCaller& caller);

struct SyncSocketCallbacks {
  std::function<void(const HelloMessage&)> onHello;
  std::function<void(const ChangedMessage&)> onChanged;
  std::function<void(qint64)> onMediaChanged;
  std::function<void(bool)> onConnectedChanged;
};

class SyncSocket {
 public:
  using Opener = std::function<QCoro::Task<std::unique_ptr<SocketConnection>>()>;

  static constexpr qint64 kPingIntervalMs = 30'000;
  static constexpr qint64 kReconnectBaseMs = 2'000;
  static constexpr qint64 kReconnectCapMs = 60'000;

  SyncSocket(cloud::AuthorizedCaller& caller, kit::TimerScheduler& timers,
             SyncSocketCallbacks callbacks);
  // With another way to open a connection (tests).
  SyncSocket(Opener opener, kit::TimerScheduler& timers, SyncSocketCallbacks callbacks);
  ~SyncSocket();
  SyncSocket(const SyncSocket&) = delete;
  SyncSocket& operator=(const SyncSocket&) = delete;

  void start();
  QCoro::Task<> stop();
  void reconnectNow();

  bool isEnabled() const { return enabled_; }
  bool isConnecting() const { return connecting_; }
  bool isConnected() const { return connection_ != nullptr; }
  qint64 backoffMs() const { return backoffMs_; }
  quint64 generation() const { return generation_; }
  bool reconnectPending() const { return reconnectTimer_.isActive(); }

  QCoro::Task<> connect();
  void onMessage(const QString& text);
  QCoro::Task<> onClosed();
  QCoro::Task<> disconnect();
  void scheduleReconnect();

 private:
  void launchConnect();
  void sendPing();

  Opener opener_;
  kit::TimerScheduler& timers_;
  SyncSocketCallbacks callbacks_;
  std::unique_ptr<SocketConnection> connection_;
  core::Subscription subscription_;
  kit::Timer pingTimer_;
  kit::Timer reconnectTimer_;
  qint64 backoffMs_ = 0;
  bool enabled_ = false;
  bool connecting_ = false;
  quint64 generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::sync
