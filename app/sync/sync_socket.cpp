/*
 * Keeps a real-time channel to the service open and turns its text messages into callbacks.
 * SyncSocket decides when to connect, ping, and retry with growing waits; WebSocketConnection
 * wraps one QWebSocket and holds back early texts until a listener is ready. An opened connection
 * counts as connected only once its hello arrives. stop() and destruction can fall in the middle
 * of a wait, so the coroutines check a generation number and a weak `alive_` pointer before they
 * touch members again.
 */
#include "app/sync/sync_socket.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/database/json_reader.h"
#include "app/sync/cloud_exceptions.h"

#include <QWebSocket>

#include <exception>
#include <utility>

namespace vellora::sync {

namespace {

// A member of another type gives an empty result, the same as a missing one, so callers need a
// single check.
std::optional<qint64> socketInteger(const kit::JsonObject& json, QStringView name) {
  for (const auto& [key, value] : json.members()) {
    if (key != name) continue;
    if (const auto* number = std::get_if<qint64>(&value.data())) return *number;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QString> socketText(const kit::JsonObject& json, QStringView name) {
  for (const auto& [key, value] : json.members()) {
    if (key != name) continue;
    if (const auto* text = std::get_if<QString>(&value.data())) return *text;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Gives an empty result for anything it cannot use: a pong, broken JSON, missing members or an
// unknown type. A bad or unfamiliar message thus leaves the connection open.
std::optional<SocketMessage> parseSocketMessage(const QString& text) {
  if (text == u"pong") return std::nullopt;
  kit::JsonValue value;
  try {
    value = database::parseJson(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const auto* json = std::get_if<kit::JsonObject>(&value.data());
  if (!json) return std::nullopt;
  const std::optional<qint64> seq = socketInteger(*json, u"seq");
  const std::optional<qint64> serverTime = socketInteger(*json, u"server_time");
  const std::optional<QString> type = socketText(*json, u"type");
  // All three are required of every type, even though server_time is not passed on.
  if (!seq || !serverTime || !type) return std::nullopt;
  if (*type == u"hello") {
    return HelloMessage{*seq, socketInteger(*json, u"max_schema_version").value_or(0)};
  }
  if (*type == u"changed") return ChangedMessage{*seq};
  if (*type == u"media_changed") return MediaChangedMessage{*seq};
  return std::nullopt;
}

QUrl syncSocketUri(const cloud::SyncHttpClient& http, const QString& path) {
  QUrl url = http.buildUri(path);
  // Any scheme but https becomes ws, so a plain http base address gives an unencrypted socket.
  url.setScheme(url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
  return url;
}

// --- WebSocketConnection

struct WebSocketConnection::State {
  core::Publisher<QString> texts;
  core::Publisher<std::monostate> ends;
  QStringList early;        // heard before the listener was handed them
  bool delivering = false;  // the early texts went out; new ones go straight on
  bool endSeen = false;
  bool closed = false;  // closed by us: nothing more is handed on

  void text(const QString& received) {
    if (closed || endSeen || received.isEmpty()) return;
    if (delivering) {
      texts.publish(received);
    } else {
      early << received;
    }
  }
  void end() {
    // Qt can report one failure as an error and as a disconnection; the first to arrive counts.
    if (endSeen) return;
    endSeen = true;
    if (!closed && delivering) ends.publish(std::monostate{});
  }
  void flush() {
    // Emptied before publishing, so a listener that causes a second flush does not receive the
    // same texts twice.
    const QStringList waiting = std::exchange(early, {});
    for (const QString& received : waiting) {
      // A listener may close the connection while handling one of these texts; the rest are then
      // dropped.
      if (closed) return;
      texts.publish(received);
    }
    delivering = true;
    // An end that came early was held back and goes out here, after the texts that preceded it.
    if (endSeen && !closed) ends.publish(std::monostate{});
  }
};

std::shared_ptr<WebSocketConnection::State> WebSocketConnection::watch(QWebSocket& socket) {
  auto state = std::make_shared<State>();
  // The handlers hold the state, so a listener may end the connection from inside them.
  QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                   [state](const QString& text) {
                     // Keeps the state alive for this call even if the listener destroys the
                     // connection, which disconnects this handler and drops its copy.
                     const std::shared_ptr<State> held = state;
                     held->text(text);
                   });
  // Binary frames count as empty texts: nothing to hand on.
  QObject::connect(&socket, &QWebSocket::disconnected, &socket, [state] {
    const std::shared_ptr<State> held = state;
    held->end();
  });
  QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
                   [state](QAbstractSocket::SocketError) {
                     const std::shared_ptr<State> held = state;
                     held->end();
                   });
  return state;
}

// Takes over the socket and, when given, a state that has been watching since the opening, with
// its early texts. Without one, watching starts here and earlier signals are lost.
WebSocketConnection::WebSocketConnection(std::unique_ptr<QWebSocket> socket,
                                         std::shared_ptr<State> state)
    : socket_(socket.release()), state_(state ? std::move(state) : watch(*socket_)) {}

WebSocketConnection::~WebSocketConnection() {
  state_->closed = true;
  // Cuts off all of the socket's signals first, so nothing can fire between now and the later
  // deletion.
  QObject::disconnect(socket_, nullptr, nullptr, nullptr);
  // Possibly inside one of its own signals: its destructor closes it on a later turn.
  socket_->deleteLater();
}

core::Subscription WebSocketConnection::listen(std::function<void(const QString&)> onText,
                                               std::function<void()> onEnd) {
  // The subscriptions are held by shared pointer because the cancel function returned below needs
  // both of them.
  auto texts =
      std::make_shared<core::Subscription>(state_->texts.stream().listen(std::move(onText)));
  auto ends = std::make_shared<core::Subscription>(
      state_->ends.stream().listen([onEnd = std::move(onEnd)](const std::monostate&) { onEnd(); }));
  // What came before goes out on the next turn, not from inside this call.
  const std::weak_ptr<State> weak = state_;
  QMetaObject::invokeMethod(
      socket_,
      [weak] {
        if (const std::shared_ptr<State> state = weak.lock()) state->flush();
      },
      Qt::QueuedConnection);
  return core::Subscription([texts, ends] {
    texts->cancel();
    ends->cancel();
  });
}

void WebSocketConnection::sendText(const QString& text) {
  if (!state_->closed && !state_->endSeen) socket_->sendTextMessage(text);
}

QCoro::Task<> WebSocketConnection::close() {
  // Set before the socket closes, so the disconnection this causes is not reported to the listener
  // as an unexpected end.
  state_->closed = true;
  socket_->close();
  co_return;
}

// --- openSyncSocket

QCoro::Task<std::unique_ptr<SocketConnection>> openSyncSocket(cloud::AuthorizedCaller& caller) {
  std::shared_ptr<WebSocketConnection::State> state;
  cloud::AuthorizedRequest<std::unique_ptr<QWebSocket>> request =
      [&caller, &state](QString token) -> QCoro::Task<std::unique_ptr<QWebSocket>> {
    const QUrl url = syncSocketUri(caller.http(), kSyncSocketPath.toString());
    // `state` is filled through a reference into this coroutine's frame, which lives until the run
    // ends. If a second run opens another socket, its state replaces the first.
    auto opening = caller.sockets().open(url, std::move(token), [&state](QWebSocket& socket) {
      state = WebSocketConnection::watch(socket);
    });
    co_return co_await opening;
  };
  auto running = caller.run(std::move(request));
  std::unique_ptr<QWebSocket> socket = co_await running;
  co_return std::make_unique<WebSocketConnection>(std::move(socket), std::move(state));
}

// --- SyncSocket

SyncSocket::SyncSocket(cloud::AuthorizedCaller& caller, kit::TimerScheduler& timers,
                       SyncSocketCallbacks callbacks)
    : SyncSocket([&caller] { return openSyncSocket(caller); }, timers, std::move(callbacks)) {}

SyncSocket::SyncSocket(Opener opener, kit::TimerScheduler& timers, SyncSocketCallbacks callbacks)
    : opener_(std::move(opener)), timers_(timers), callbacks_(std::move(callbacks)) {}

// Cancels what could still call back into this object. A connect() or disconnect() that is
// suspended notices the destruction through its weak pointer.
SyncSocket::~SyncSocket() {
  subscription_.cancel();
  pingTimer_.cancel();
  reconnectTimer_.cancel();
}

void SyncSocket::launchConnect() {
  auto connecting = connect();
  Q_UNUSED(connecting);
}

void SyncSocket::start() {
  core::assertUiThread("SyncSocket::start");
  if (enabled_) return;
  enabled_ = true;
  backoffMs_ = 0;
  launchConnect();
}

QCoro::Task<> SyncSocket::stop() {
  core::assertUiThread("SyncSocket::stop");
  enabled_ = false;
  // Marks any connect() still waiting as outdated: one that began under generation 4 finds 5 when
  // it resumes, and closes what it opened.
  ++generation_;
  reconnectTimer_.cancel();
  auto ending = disconnect();
  co_await ending;
}

void SyncSocket::reconnectNow() {
  // Does nothing while a connection exists or is being opened. Otherwise it cuts the back-off
  // short and starts it again from the base.
  if (!enabled_ || connection_ || connecting_) return;
  reconnectTimer_.cancel();
  backoffMs_ = 0;
  launchConnect();
}

// Opens one connection and wires it up. `connecting_` admits one attempt at a time, and every path
// that leaves this object alive clears it, or later attempts would be refused.
QCoro::Task<> SyncSocket::connect() {
  if (!enabled_ || connection_ || connecting_) co_return;
  connecting_ = true;
  const quint64 generation = generation_;
  // Taken before the wait: once it has expired, the object is gone and no member may be read or
  // written.
  const std::weak_ptr<bool> alive = alive_;
  std::unique_ptr<SocketConnection> opened;
  bool retry = false;
  try {
    auto opening = opener_();
    opened = co_await opening;
  } catch (const SyncNetworkException& error) {
    core::logLine(u"sync", QStringLiteral("falha ao abrir o canal em tempo real: ") +
                               core::errorTypeName(error));
    retry = true;
  } catch (const SyncApiException& error) {
    core::logLine(u"sync", QStringLiteral("falha ao abrir o canal em tempo real: ") +
                               core::errorTypeName(error));
    retry = true;
  } catch (const SyncSessionLostException& error) {
    if (alive.expired()) co_return;
    core::logLine(u"sync",
                  QStringLiteral("canal em tempo real desligado: ") + core::errorTypeName(error));
    // Without a session a retry cannot succeed, so the channel turns itself off until start() is
    // called again.
    enabled_ = false;
  } catch (const SyncSignedOutException& error) {
    if (alive.expired()) co_return;
    core::logLine(u"sync",
                  QStringLiteral("canal em tempo real desligado: ") + core::errorTypeName(error));
    enabled_ = false;
  } catch (const std::exception& error) {
    // Any other failure: not left marked as connecting, and tried again on the back-off.
    core::logLine(u"sync", QStringLiteral("falha ao abrir o canal em tempo real: ") +
                               core::errorTypeName(error));
    retry = true;
  }
  if (alive.expired()) co_return;
  connecting_ = false;
  if (!opened) {
    if (retry) scheduleReconnect();
    co_return;
  }
  // stop() ran during the opening. The enabled flag alone would miss a stop followed by a new
  // start, which the generation reveals.
  if (!enabled_ || generation != generation_) {
    auto closing = opened->close();
    co_await closing;
    // Started again meanwhile: that start's connect found this one running and did nothing.
    if (!alive.expired() && enabled_ && !connection_ && !connecting_) launchConnect();
    co_return;
  }
  // Stored before listening, as onClosed() ignores an end when there is no connection.
  connection_ = std::move(opened);
  subscription_ = connection_->listen([this](const QString& text) { onMessage(text); },
                                      [this] {
                                        auto closing = onClosed();
                                        Q_UNUSED(closing);
                                      });
  pingTimer_ = timers_.periodic(kPingIntervalMs, [this] { sendPing(); });
}

void SyncSocket::sendPing() {
  if (connection_) connection_->sendText(QStringLiteral("ping"));
}

void SyncSocket::onMessage(const QString& text) {
  const std::optional<SocketMessage> message = parseSocketMessage(text);
  if (!message) return;
  if (const auto* hello = std::get_if<HelloMessage>(&*message)) {
    // Reset on the hello and not on opening, so a service that accepts connections but drops them
    // before greeting still meets growing waits.
    backoffMs_ = 0;
    if (callbacks_.onConnectedChanged) callbacks_.onConnectedChanged(true);
    if (callbacks_.onHello) callbacks_.onHello(*hello);
  } else if (const auto* changed = std::get_if<ChangedMessage>(&*message)) {
    if (callbacks_.onChanged) callbacks_.onChanged(*changed);
  } else if (const auto* media = std::get_if<MediaChangedMessage>(&*message)) {
    if (callbacks_.onMediaChanged) callbacks_.onMediaChanged(media->seq);
  }
}

QCoro::Task<> SyncSocket::onClosed() {
  // Empty when disconnect() has already taken the connection, in which case that call handles the
  // ending.
  if (!connection_) co_return;
  const std::weak_ptr<bool> alive = alive_;
  auto ending = disconnect();
  co_await ending;
  if (alive.expired()) co_return;
  scheduleReconnect();
}

QCoro::Task<> SyncSocket::disconnect() {
  pingTimer_.cancel();
  // Both are moved out before anything is called, so a nested call finds no connection and
  // returns. The local pointer also keeps the connection alive through the wait should this object
  // be destroyed.
  core::Subscription subscription = std::move(subscription_);
  std::unique_ptr<SocketConnection> connection = std::move(connection_);
  const std::weak_ptr<bool> alive = alive_;
  subscription.cancel();
  // Without a connection there is nothing to close and no change to report, so stop() on an idle
  // socket makes no callback.
  if (!connection) co_return;
  auto closing = connection->close();
  co_await closing;
  if (alive.expired()) co_return;
  if (callbacks_.onConnectedChanged) callbacks_.onConnectedChanged(false);
}

void SyncSocket::scheduleReconnect() {
  // A retry that is already planned stands; a second request neither moves it nor doubles the
  // wait.
  if (!enabled_ || reconnectTimer_.isActive()) return;
  // The waits run base, twice the base, four times the base and so on, held at the cap. Zero means
  // no failure since the last hello or fresh start.
  backoffMs_ = backoffMs_ == 0 ? kReconnectBaseMs : backoffMs_ * 2;
  if (backoffMs_ > kReconnectCapMs) backoffMs_ = kReconnectCapMs;
  reconnectTimer_ = timers_.singleShot(backoffMs_, [this] { launchConnect(); });
}

}  // namespace vellora::sync
