#pragma once

#include "host/media/helper/wire.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <optional>

// Messages over the Unix stream socket between the host and a media helper: a 4-byte
// little-endian body length, then the body; the shared-memory files of a message travel as
// SCM_RIGHTS with its first bytes. Both calls wait at most until `deadline`, never raise
// SIGPIPE, and give up on any error, a closed peer, or a length above kMaxMessageBytes.
namespace vellora::host::media::wire {

struct Message {
  QByteArray body;
  Descriptors files;
};

bool sendMessage(int socket, const QByteArray& body, const Descriptors& files,
                 QDeadlineTimer deadline);

std::optional<Message> receiveMessage(int socket, QDeadlineTimer deadline);

}  // namespace vellora::host::media::wire
