/*
 * Folds two signals of a reply, metaDataChanged and finished, into a single settled().
 */
#include "app/cloud/api/reply_watch.h"

#include <QNetworkRequest>

namespace vellora::cloud {
namespace {

// Needs both a redirect status and a Location header: a 302 without Location, or a 304, counts as
// a final head.
bool isFollowedRedirect(const QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return false;
  const int code = status.toInt();
  const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
  return redirect && reply.hasRawHeader("Location");
}

}  // namespace

ReplyWatch::ReplyWatch(QNetworkReply* reply) {
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        !isFollowedRedirect(*reply)) {
      settle();
    }
  });
  connect(reply, &QNetworkReply::finished, this, &ReplyWatch::settle);
}

void ReplyWatch::settle() {
  // A reply that announced its head still emits finished later; the flag swallows that second
  // call.
  if (settled_) return;
  settled_ = true;
  emit settled();
}

}  // namespace vellora::cloud
