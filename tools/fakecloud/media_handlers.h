#pragma once

#include "tools/fakecloud/cloud_state.h"
#include "tools/fakecloud/media_state.h"
#include "tools/fakecloud/router.h"

namespace fakecloud {

// Route handlers of the media family that the family file installs. Each runs after the Bearer
// token, the app and the account's faults were checked.
void completeMediaBatch(const CallPtr& call);
void trashMedia(const CallPtr& call);
void purgeMedia(const CallPtr& call);
void restoreMedia(const CallPtr& call);
void compactCatalog(const CallPtr& call);

// The account of a media call, or none after answering: a deleted account's session is refused
// before any handler, but an answer that waited on the store may find it gone.
Account* mediaAccountOf(const CallPtr& call);
// The open batch a call names in its path, or none after answering 400 (not an id), 404 (unknown
// or expired) or 409 "batch_closed".
MediaBatch* mediaBatchOf(const CallPtr& call, Account& account);

}  // namespace fakecloud
