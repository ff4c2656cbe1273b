#pragma once

// What the HTTP transport reports before it is turned into a SyncNetworkException: a failure of
// the network layer (by Qt's error code) or our own time-out. Their texts hold the error's name
// only: Qt's errorString() carries the URL and never goes into them.

#include "app/sync/cloud_exceptions.h"

#include <QNetworkReply>

#include <exception>
#include <stdexcept>

namespace vellora::cloud {

class HttpTransportException : public std::runtime_error {
 public:
  explicit HttpTransportException(QNetworkReply::NetworkError code);
  QNetworkReply::NetworkError code() const { return code_; }

 private:
  QNetworkReply::NetworkError code_;
};

// No answer (or no complete body) within the request's time-out.
class HttpTimeoutException : public std::runtime_error {
 public:
  HttpTimeoutException() : std::runtime_error("timeout") {}
};

// The reason a transport failure is reported with: "socket", "tls", "timeout" or "client".
QString transportReason(QNetworkReply::NetworkError code);

// The failure as a SyncNetworkException (the same object when it already is one); a failure
// that is no transport failure is raised again unchanged.
std::exception_ptr toSyncNetworkException(std::exception_ptr failure);

}  // namespace vellora::cloud
