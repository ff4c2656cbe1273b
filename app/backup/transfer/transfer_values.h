#pragma once

// What the object storage transport answers and how it fails. Plain values; any thread. Texts
// never hold a URL, a signature or a body.

#include "app/sync/cloud_exceptions.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

namespace vellora::backup {

// How one PUT was answered. `body` is empty for a status below 300 (it is drained, not read).
struct PutResult {
  int status = 0;
  QString body;
  std::optional<QString> etag;
  friend bool operator==(const PutResult&, const PutResult&) = default;
};

// How one GET was answered; the body is empty unless the status is 200-299.
struct GetResult {
  int status = 0;
  QByteArray body;
  friend bool operator==(const GetResult&, const GetResult&) = default;
};

// A transfer to or from object storage failed. Reasons: "timeout", "socket", "tls", "client",
// "http", "file", "too_large", and "put_" / "get_" / "delta_" / "download_" + a status.
class TransferNetworkException : public sync::CloudException {
 public:
  explicit TransferNetworkException(QString reason) : reason_(std::move(reason)) {}
  const QString& reason() const { return reason_; }
  // "TransferNetworkException(timeout)".
  QString text() const override;

 private:
  QString reason_;
};

// The running total of upload body bytes handed to the network since the app started. The
// transport adds to it on the UI thread; the status samples it for the upload speed.
class UploadByteCounter {
 public:
  UploadByteCounter() = default;
  UploadByteCounter(const UploadByteCounter&) = delete;
  UploadByteCounter& operator=(const UploadByteCounter&) = delete;

  // Adds one chunk's length; answers the new total.
  qint64 add(qint64 bytes) { return total_ += bytes; }
  qint64 total() const { return total_.load(); }

 private:
  std::atomic<qint64> total_{0};
};

}  // namespace vellora::backup
