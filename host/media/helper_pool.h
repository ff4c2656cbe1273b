#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace vellora::host::media {

// A fixed number of media helper processes (the `program`, given a socket as descriptor 3 and
// an address-space limit in bytes), each answering one request at a time. Helpers start on
// first use and stay warm between requests; one is used only once it reports that it is
// ready inside its sandbox. A request goes to an idle helper; when all `size` are busy the caller
// waits for one. Each request has a deadline counted from when it is sent: a helper that misses it
// is killed (SIGKILL). A helper that dies, answers garbage or misses its deadline gives a null
// reply and is replaced by a new one on a later request. Safe to call from many threads; the
// destructor must not run while a call is in progress, and kills every helper.
class MediaHelperPool {
 public:
  MediaHelperPool(QString program, int size, qint64 addressSpaceLimit);
  ~MediaHelperPool();
  MediaHelperPool(const MediaHelperPool&) = delete;
  MediaHelperPool& operator=(const MediaHelperPool&) = delete;

  // The helper's result for `request`, or null on any failure. Blocks the calling thread.
  QVariant run(const QVariantList& request, std::chrono::milliseconds deadline);

  // The results of `requests`, in their order, as run() would give each: they go to one
  // helper in one message and it answers each as soon as it is done, so a helper never waits
  // for this process between them. This process does not wake for each answer either: it
  // reads them when the helper says the batch is done, when the helper ends, or at a check
  // every quarter of `deadline`. Each request has `deadline`, give or take that quarter, from
  // when the answer before it was read. A helper that dies, answers garbage or misses a
  // deadline answers null for the request it was on and is replaced; the requests after it
  // go to another helper. Blocks the calling thread.
  std::vector<QVariant> runAll(const std::vector<QVariantList>& requests,
                               std::chrono::milliseconds deadline);

  int size() const { return size_; }

 private:
  struct Helper {
    pid_t pid = -1;
    int socket = -1;
    int batchDone = -1;  // read end of the helper's batch pipe
  };

  // Reads the replies that have begun to come, from `next` on (the rest of one may take
  // `deadline`); sets `lost` after retiring a helper whose reply is missing or malformed, and
  // `spent` as receiveReply does.
  void readArrived(const Helper& helper, std::vector<QVariant>& results, std::size_t& next,
                   std::size_t end, std::chrono::milliseconds deadline, bool& lost, bool& spent);

  // Reads the helper's reply to one request: its result, or nullopt after retiring a helper
  // that gave none in time or whose reply is malformed. `spent` is set when the helper has
  // used up its CPU time and must take no further request.
  std::optional<QVariant> receiveReply(const Helper& helper, QDeadlineTimer deadline, bool& spent);
  std::optional<Helper> acquire();
  std::optional<Helper> start();
  void release(Helper helper);
  void retire(Helper helper);

  const QString program_;
  const int size_;
  const qint64 addressSpaceLimit_;
  std::mutex mutex_;
  std::condition_variable idleOrFree_;
  std::vector<Helper> idle_;
  int running_ = 0;  // idle and busy helpers, plus the ones being started
};

}  // namespace vellora::host::media
