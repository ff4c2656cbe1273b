#pragma once

#include "host/media/helper/requests.h"

// The extra requests of the tests' build of the media helper.
namespace vellora::testing::media_helper {

using vellora::host::media::helper::kFirstTestRequest;

enum : qint64 {
  kCrash = kFirstTestRequest,  // abort()
  kHang,                       // sleeps forever
  kPid,                        // the helper's process id
  kSleep,                      // [kSleep, ms]: "awake" after ms
  kGarbage,                    // a malformed message before its real reply
  kOpenForWriting,             // [.., path]: errno of create, of read-write, of read, of unlink
  kOpenSocket,                 // errno of an IPv4, an IPv6 and a Unix socket
  kAllocate,                   // [.., bytes]: whether malloc and touching them worked
  kBytes,                      // [.., n]: n bytes of 'v'
  kCloseBatchPipe,             // closes its end of the batch pipe, then answers "closed"
};

}  // namespace vellora::testing::media_helper
