#pragma once

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include "tests/tools/fakecloud/fake_cloud_fixture.h"

namespace vellora::testing {

// A signed-in account and the media routes of the app "vellora".
class MediaRoutesFixture : public FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    session = signIn(control->createAccount(accountOptions()));
  }
  virtual QJsonObject accountOptions() const { return {}; }

  static QUrl mediaUrl(const QString& apiBase, const QString& path) {
    return QUrl(apiBase + "/v1/media/vellora" + path);
  }
  HttpResult post(const QString& path, const QJsonObject& body, const SignedIn& as) {
    return http->json("POST", mediaUrl(peers.api, path), body, as.accessToken);
  }
  HttpResult post(const QString& path, const QJsonObject& body) {
    return post(path, body, session);
  }
  HttpResult get(const QString& path, const SignedIn& as) {
    return http->bearer("GET", mediaUrl(peers.api, path), as.accessToken);
  }
  HttpResult get(const QString& path) { return get(path, session); }

  // A presigned URL is used exactly as the service wrote it.
  HttpResult putTo(const QJsonValue& url, const QByteArray& bytes,
                   const QByteArray& type = "application/octet-stream") {
    return http->send("PUT", QUrl::fromEncoded(url.toString().toLatin1()), bytes,
                      {{"content-type", type}});
  }

  static QString contentIdOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }
  static QJsonObject object(qint64 size, const QString& mime = "image/jpeg") {
    return {{"size", size}, {"mime", mime}};
  }
  // A batch item of an original and, when given, a thumbnail.
  static QJsonObject item(const QByteArray& original, const QByteArray& thumbnail = {}) {
    QJsonObject objects{{"o", object(original.size())}};
    if (!thumbnail.isEmpty()) objects.insert("t", object(thumbnail.size()));
    return {{"content_id", contentIdOf(original)}, {"objects", objects}};
  }

  // Opens a batch of one original, stores it and completes the batch: the content id.
  QString storeContent(const QByteArray& original, const SignedIn& as) {
    const QJsonObject opened = post("/batches", {{"items", QJsonArray{item(original)}}}, as).json();
    const QString id = contentIdOf(original);
    EXPECT_EQ(putTo(opened["urls"][id]["o"], original).status, 200);
    const QByteArray delta = "delta of " + id.toLatin1();
    EXPECT_EQ(putTo(opened["delta_url"], delta, "application/gzip").status, 200);
    const HttpResult done =
        post("/batches/" + opened["batch_id"].toString() + "/complete",
             {{"delta", QJsonObject{{"entries", 2}, {"bytes", delta.size()}}}}, as);
    EXPECT_EQ(done.json()["stored"].toArray(), QJsonArray{id}) << done.body.toStdString();
    return id;
  }
  QString storeContent(const QByteArray& original) { return storeContent(original, session); }

  // Opens a change batch, uploads its delta and completes it: the completion's answer.
  QJsonObject commitSlice(const QJsonObject& batch, const QByteArray& delta, int entries) {
    EXPECT_EQ(putTo(batch["delta_url"], delta, "application/gzip").status, 200);
    return post("/batches/" + batch["batch_id"].toString() + "/complete",
                {{"delta", QJsonObject{{"entries", entries}, {"bytes", delta.size()}}}})
        .json();
  }

  SignedIn session;
};

}  // namespace vellora::testing
