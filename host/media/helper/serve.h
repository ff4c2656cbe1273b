#pragma once

#include <QVariant>

#include <functional>
#include <optional>

namespace vellora::host::media::helper {

// Answers a request code the helper does not know itself; nullopt when it does not know it
// either. Only the tests' build of the helper passes one.
using ExtraRequests = std::function<std::optional<QVariant>(qint64 code, const QVariantList&)>;

// The whole life of a media helper process: takes the inherited socket (descriptor 3), closes
// every other inherited descriptor, loads its libraries, enters the sandbox, then answers one
// request at a time (a batch as its requests in order, one reply each) until the host closes
// the socket. Returns the process's exit status.
int runMediaHelper(int argc, char** argv, const ExtraRequests& extra = {});

}  // namespace vellora::host::media::helper
