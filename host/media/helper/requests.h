#pragma once

#include <QVariantList>

// The requests a media helper answers. A request is a list whose first entry is one of these
// codes and whose other entries are the operation's arguments; the reply is a list of the
// operation's result (a channel value, null on failure) and the helper's CPU time so far in
// milliseconds, which the host reads to retire a helper before its lifetime CPU limit.
namespace vellora::host::media::helper {

enum Request : qint64 {
  kProbe = 1,       // [kProbe, path]
  kThumbnails = 2,  // [kThumbnails, path, sizes (list of integers), video]
  kPixels = 3,      // [kPixels, path, maxPixel]
  // [kBatch, [request, request, …]]: the requests (none of them a batch) answered one by
  // one, in order, each with a reply of its own as soon as it is done; then a byte on the
  // batch pipe (kBatchDoneDescriptor).
  kBatch = 4,
};

// The helper's write end of a pipe whose read end the host keeps: a byte on it says that
// every reply of the batch before it has been sent, so the host can read them together.
inline constexpr int kBatchDoneDescriptor = 4;

// The first message of a helper, sent once it is confined and ready for requests.
inline constexpr qint64 kReady = 0x7265616479;

// The helper's one argument: this prefix, then its address-space limit in bytes.
inline constexpr char kAddressSpaceArgument[] = "--address-space-limit=";

// Requests from this code on exist only in the helper that the tests build.
inline constexpr qint64 kFirstTestRequest = 100;

}  // namespace vellora::host::media::helper
