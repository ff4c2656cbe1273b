#pragma once

#include <QString>

#include <stdexcept>

namespace vellora::images {

// There is nothing to show for a library item: "missing" (no thumbnail, or the item cannot be
// found, is missing or lies in an unavailable root), "unsupported" (neither a picture nor a
// video the library takes) or "failed" (the host gave no frame or pixels).
class MediaImageUnavailable : public std::runtime_error {
 public:
  explicit MediaImageUnavailable(const QString& reason)
      : std::runtime_error(("MediaImageUnavailable(" + reason + ")").toStdString()),
        reason_(reason) {}
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

// The picture's bytes or file could not be decoded.
class ImageDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vellora::images
