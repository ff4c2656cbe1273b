#pragma once

// One signed-in account of the fake cloud (s3rver behind it) with this computer's whole
// library (real databases and folders, LibraryRig) and the catalog uploader bound to the
// account on the library's catalog database: what downloads and the cloud trash run against.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/library/library_index.h"
#include "app/library/library_link_cleanup.h"
#include "tests/app/backup/storage_cloud_fixture.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/log_capture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace vellora::testing {

class CloudLibraryFixture : public StorageCloudFixture {
 protected:
  void SetUp() override {
    StorageCloudFixture::SetUp();
    if (HasFatalFailure()) return;
    catalogApi.emplace(*client, access, hlc, wall, deltas);
    uploader.emplace(*catalogApi, lib.catalogDb, *transfers, lib.manualTimers, random);
    await(uploader->bind(session.accountId));
    ASSERT_TRUE(uploader->loaded());
  }
  void TearDown() override {
    uploader.reset();
    StorageCloudFixture::TearDown();
  }

  // A small real JPEG of one colour.
  static QByteArray jpeg(QRgb colour) {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
  }

  static database::CatalogMedia photo(const QString& name, qint64 size,
                                      std::optional<qint64> trashedAt = std::nullopt) {
    database::CatalogMedia media;
    media.takenAt = 1'600'000'000'123;
    media.mime = "image/jpeg";
    media.name = name;
    media.size = size;
    media.width = 16;
    media.height = 12;
    media.trashedAt = trashedAt;
    if (trashedAt) media.trashedBy = database::TrashedBy::user;
    return media;
  }
  // Puts records straight into the catalog (applied here at once; the upload waits for the
  // flush timer, which the test's manual timers never fire).
  void addRecords(const std::vector<std::pair<QString, database::CatalogMedia>>& records) {
    std::vector<database::CatalogEntry> entries;
    for (const auto& [id, media] : records) {
      entries.push_back({database::CatalogOp::put,
                         "media",
                         id,
                         catalogApi->nextHlc(),
                         backup::catalogMediaToJson(media),
                         {},
                         {}});
    }
    await(uploader->addEntries(std::move(entries)));
  }
  // Gives the account those contents in the fake without objects in storage.
  void seedContents(const QStringList& ids, qint64 bytes, bool trashed) {
    const HttpResult result = http->json(
        "POST", QUrl(peers.control + "/control/accounts/" + session.accountId + "/media_contents"),
        {{"content_ids", QJsonArray::fromStringList(ids)}, {"bytes", bytes}, {"trashed", trashed}});
    ASSERT_EQ(result.status, 200) << result.body.toStdString();
  }
  // The number of content ids in each logged request on the route, in order.
  QList<int> idsPerRequest(const QString& route) {
    QList<int> sizes;
    for (const QJsonObject& entry : control->log(session.accountId)) {
      if (entry.value("route").toString() != route) continue;
      QJsonValue body = entry.value("body");
      if (body.isString()) body = QJsonDocument::fromJson(body.toString().toUtf8()).object();
      sizes << int(body.toObject().value("content_ids").toArray().size());
    }
    return sizes;
  }

  LibraryRig lib;
  library::LibraryLinkCleanup cleanup{lib.catalog};
  library::LibraryIndex index{*lib.service, cleanup, lib.timers};
  QRandomGenerator random{11};
  backup::CatalogDeltaEncoder deltas;
  std::optional<backup::MediaApi> catalogApi;
  std::optional<backup::CatalogChangeUploader> uploader;
  LogCapture logs;
};

}  // namespace vellora::testing
