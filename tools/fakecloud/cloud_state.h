#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <map>
#include <optional>

namespace fakecloud {

// A device signed in to (or registered with) an account. Devices of other apps are made
// through the control interface; this app's come from sign-ins.
struct Device {
  QString id;
  QString appId;
  QString platform;
  QString name;
  QString appVersion;
  qint64 createdAtMs = 0;
  qint64 lastSeenAtMs = 0;
};

// One sign-in of one device: its access token and its rotating refresh token.
struct Session {
  QString id;  // shown in the request log in place of a token
  QString accountId;
  QString deviceId;
  QString accessToken;
  qint64 accessExpiresAtMs = 0;
  QString refreshToken;
  QStringList rotatedRefreshTokens;
  bool revoked = false;
};

// An answer forced on requests of one account to one route, taken from the control interface.
struct Fault {
  enum class Action { Answer, Stall, StallBody, Drop };
  QString id;
  QString route;  // a route name such as "POST /v1/auth/refresh", or "*"
  Action action = Action::Answer;
  int remaining = 1;  // -1: every matching request
  int skip = 0;       // matching requests that pass untouched before the fault applies
  int delayMs = 0;
  std::optional<int> status;
  std::optional<QByteArray> body;  // replaces the route's answer (any bytes, JSON or not)
  qint64 bodyBytes = -1;           // replaces the body with that many bytes
  QJsonObject set;                 // members written over the route's JSON answer
  QStringList remove;              // members removed from the route's JSON answer
  QList<QPair<QByteArray, QByteArray>> headers;

  bool replacesAnswer() const { return status || body || bodyBytes >= 0; }
};

struct LogEntry {
  QString method;
  QString path;
  QString rawPath;  // as it arrived, percent-encoding kept
  QString query;    // secrets masked
  QString route;
  int status = 0;
  QString tokenId;  // the session id, never the token
  QString body;     // secrets masked
  // By lower-case name, credentials masked.
  QJsonObject headers;
  qint64 atMs = 0;
};

struct Account {
  QString id;  // also the provider's "sub"
  QString email;
  QString name;
  bool hasPhoto = true;
  qint64 quotaBytes = 0;
  QString clientId;  // the provider client id whose sign-ins land on this account
  QString providerMode = QStringLiteral("ok");  // "ok", "cancel", "not_configured"
  qint64 clockOffsetMs = 0;
  int accessTtlSeconds = 3600;
  bool deleted = false;
  QList<Device> devices;
  QList<Fault> faults;
  QList<LogEntry> log;
  // State of the media and sync route families, each under its own key, made on first use.
  std::map<QString, std::any> families;

  template <typename T>
  T& family(const QString& key) {
    auto it = families.find(key);
    if (it == families.end()) it = families.emplace(key, T{}).first;
    return std::any_cast<T&>(it->second);
  }
  QString photoName() const { return id + QStringLiteral(".png"); }
};

// An authorization code of the sign-in provider, waiting for its token exchange.
struct AuthorizationCode {
  QString accountId;
  QString clientId;
  QString redirectUri;
  QString challenge;
  QString nonce;
  qint64 expiresAtMs = 0;
};

// Everything the fake remembers. One instance lives as long as the process; every piece of
// per-test state hangs off an account so parallel tests never see each other's faults.
class CloudState {
 public:
  CloudState();

  Account& createAccount();
  Account* account(const QString& id);
  Account* accountByClientId(const QString& clientId);
  Account* accountByEmail(const QString& email);
  Account* accountByPhotoName(const QString& name);

  // The account's view of the server clock: real time plus its offset.
  qint64 nowMs(const Account* account) const;

  Session& createSession(Account& account, const QString& deviceId);
  Session* sessionByAccessToken(const QString& token);
  Session* sessionByRefreshToken(const QString& token);
  Session* sessionByRotatedRefreshToken(const QString& token);
  Session* session(const QString& id);
  void rotate(Session& session, const Account& account);
  QList<Session*> sessionsOf(const QString& accountId);
  void revokeDeviceSessions(const QString& accountId, const QString& deviceId);

  QString addCode(AuthorizationCode code);
  // Removes the code whatever happens next: a code is good for one exchange only.
  std::optional<AuthorizationCode> takeCode(const QString& code);
  Account* accountOfCode(const QString& code);

  QList<LogEntry>& unownedLog() { return unownedLog_; }
  const QByteArray& idTokenKey() const { return idTokenKey_; }

  static QString randomHex(int bytes);

 private:
  // Node-based maps: handlers hold references across inserts.
  std::map<QString, Account> accounts_;
  std::map<QString, Session> sessions_;
  QHash<QString, QString> accessIndex_;
  QHash<QString, QString> refreshIndex_;
  QHash<QString, QString> rotatedIndex_;
  std::map<QString, AuthorizationCode> codes_;
  QHash<QString, QString> spentCodes_;  // code → account, so a replayed code is still logged
  QList<LogEntry> unownedLog_;
  QByteArray idTokenKey_;
  int accountCounter_ = 0;
};

}  // namespace fakecloud
