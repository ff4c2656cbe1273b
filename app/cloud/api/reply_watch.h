#pragma once

// Signals once when a reply's head has arrived (status and headers known) or the reply ended,
// whichever comes first. A redirect that is being followed is not the head. UI thread only.

#include <QNetworkReply>
#include <QObject>

namespace vellora::cloud {

class ReplyWatch final : public QObject {
  Q_OBJECT

 public:
  explicit ReplyWatch(QNetworkReply* reply);

 signals:
  void settled();

 private:
  void settle();
  bool settled_ = false;
};

}  // namespace vellora::cloud
