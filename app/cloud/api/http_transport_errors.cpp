/*
 * Sorts failures of the HTTP transport by kind and gives each a short reason word.
 * toSyncNetworkException picks the word by exception type, asking transportReason when only Qt's
 * error code is known, and hands the original failure on inside the new exception.
 */
#include "app/cloud/api/http_transport_errors.h"

#include <QMetaEnum>

namespace vellora::cloud {
namespace {

// valueToKey answers null for a number the enum does not hold; adding a null pointer to a
// std::string is undefined, hence the fallback name.
std::string transportErrorName(QNetworkReply::NetworkError code) {
  const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
  return std::string("QNetworkReply::") + (key ? key : "UnknownNetworkError");
}

}  // namespace

HttpTransportException::HttpTransportException(QNetworkReply::NetworkError code)
    : std::runtime_error(transportErrorName(code)), code_(code) {}

// An aborted reply carries OperationCanceledError, which falls to the default, so a redirect
// refused by abort() is reported as "client".
QString transportReason(QNetworkReply::NetworkError code) {
  switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
      return QStringLiteral("socket");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("tls");
    case QNetworkReply::TimeoutError:
      return QStringLiteral("timeout");
    default:
      // Cancelled, a refused redirect, an unsupported scheme, a broken answer: the client's own.
      return QStringLiteral("client");
  }
}

// Rethrowing is the way to learn the type behind an exception_ptr, so `failure` must not be null.
// An exception matching no handler leaves this function by throwing, not by return.
std::exception_ptr toSyncNetworkException(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const sync::SyncNetworkException&) {
    return failure;
  } catch (const HttpTimeoutException&) {
    return std::make_exception_ptr(sync::SyncNetworkException(QStringLiteral("timeout"), failure));
  } catch (const HttpTransportException& error) {
    return std::make_exception_ptr(
        sync::SyncNetworkException(transportReason(error.code()), failure));
  }
  // Anything else left the try block above unchanged.
}

}  // namespace vellora::cloud
