// Control route that gives an account contents without uploading them, so that tests of the
// cloud trash can work on hundreds of items: their objects are not in storage.
#include <QJsonArray>
#include <QJsonObject>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/media_state.h"
#include "tools/fakecloud/route_family.h"

namespace fakecloud {
namespace {

// {"content_ids": [...], "bytes": n (each), "trashed": bool}: the contents are held (and in the
// trash when asked); answers how many the account holds.
void seedMediaContents(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  const std::optional<QJsonObject> body = CloudServer::jsonObjectBody(call->request());
  if (!account || !body || !body->value(QStringLiteral("content_ids")).isArray()) {
    call->reply(HttpResponse::json(
        400, QJsonObject{{QStringLiteral("error"), QStringLiteral("bad seed request")}}));
    return;
  }
  MediaState& media = mediaStateOf(*account);
  const qint64 bytes = mediaIntMember(*body, QStringLiteral("bytes")).value_or(0);
  const bool trashed = body->value(QStringLiteral("trashed")).toBool();
  for (const QJsonValue& id : body->value(QStringLiteral("content_ids")).toArray()) {
    MediaContent& content = media.contents[id.toString()];
    content.bytes = bytes;
    content.trashed = trashed;
  }
  call->reply(HttpResponse::json(
      200, QJsonObject{{QStringLiteral("contents"), qint64(media.contents.size())}}));
}

void install(CloudServer& server) {
  server.control().add({"POST",
                        QStringLiteral("/control/accounts/{account}/media_contents"),
                        false,
                        {},
                        seedMediaContents});
}

}  // namespace
}  // namespace fakecloud

FAKECLOUD_ROUTE_FAMILY(media_seed, fakecloud::install)
