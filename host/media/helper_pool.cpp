#include "host/media/helper_pool.h"

#include "host/media/helper/messages.h"
#include "host/media/helper/requests.h"
#include "host/media/helper/sandbox.h"
#include "host/media/helper/wire.h"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vellora::host::media {
namespace {

constexpr int kHelperSocket = 3;

// How long a new helper may take to load its libraries and enter its sandbox. Generous: a
// busy machine can take seconds, and this time is not counted against any request.
constexpr std::chrono::seconds kStartLimit{30};

// Kills a helper and collects its exit status off the calling thread: a helper stuck in
// uninterruptible I/O (a hung network mount) dies only when that I/O ends, and the caller
// must not wait for it.
void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

MediaHelperPool::MediaHelperPool(QString program, int size, qint64 addressSpaceLimit)
    : program_(std::move(program)),
      size_(std::max(size, 1)),
      addressSpaceLimit_(addressSpaceLimit) {}

MediaHelperPool::~MediaHelperPool() {
  std::lock_guard lock(mutex_);
  for (const Helper& helper : idle_) {
    ::close(helper.socket);
    ::close(helper.batchDone);
    killAndReap(helper.pid);
  }
  idle_.clear();
}

QVariant MediaHelperPool::run(const QVariantList& request, std::chrono::milliseconds deadline) {
  const std::optional<wire::Encoded> encoded = wire::encode(request, false);
  if (!encoded) return {};
  const std::optional<Helper> helper = acquire();
  if (!helper) return {};

  const QDeadlineTimer timer(deadline);
  if (!wire::sendMessage(helper->socket, encoded->body, encoded->files, timer)) {
    retire(*helper);
    return {};
  }
  bool spent = false;
  std::optional<QVariant> result = receiveReply(*helper, timer, spent);
  if (!result) return {};
  if (spent) {
    retire(*helper);
  } else {
    release(*helper);
  }
  return *result;
}

std::vector<QVariant> MediaHelperPool::runAll(const std::vector<QVariantList>& requests,
                                              std::chrono::milliseconds deadline) {
  std::vector<QVariant> results(requests.size());
  const auto check = std::max(deadline / 4, std::chrono::milliseconds(1));
  std::size_t next = 0;  // the first request not answered yet
  while (next < requests.size()) {
    if (requests.size() - next == 1) {
      results[next] = run(requests[next], deadline);
      break;
    }
    QVariantList batch;
    batch.reserve(qsizetype(requests.size() - next));
    for (std::size_t i = next; i < requests.size(); ++i) batch.append(QVariant(requests[i]));
    const std::optional<wire::Encoded> encoded =
        wire::encode(QVariantList{qint64{helper::kBatch}, batch}, false);
    if (!encoded) {
      // A request that no message can carry: each on its own, so only that one fails.
      for (; next < requests.size(); ++next) results[next] = run(requests[next], deadline);
      break;
    }
    const std::optional<Helper> helper = acquire();
    if (!helper) break;  // no helper can be started: the rest stay null
    if (!wire::sendMessage(helper->socket, encoded->body, encoded->files,
                           QDeadlineTimer(deadline))) {
      retire(*helper);
      ++next;  // as run() would: the request that met the broken helper answers null
      continue;
    }
    bool lost = false;
    bool spent = false;
    QDeadlineTimer timer(deadline);
    bool pipeOpen = true;
    for (;;) {
      const std::size_t before = next;
      readArrived(*helper, results, next, requests.size(), deadline, lost, spent);
      if (lost || spent || next == requests.size()) break;
      if (next != before) timer = QDeadlineTimer(deadline);
      if (timer.hasExpired()) {
        retire(*helper);  // the request it is on took too long
        lost = true;
        ++next;
        break;
      }
      pollfd wake{pipeOpen ? helper->batchDone : helper->socket, POLLIN, 0};
      const qint64 wait = std::min<qint64>(timer.remainingTime(), check.count());
      if (::poll(&wake, 1, static_cast<int>(std::max<qint64>(wait, 0))) <= 0) continue;
      if (pipeOpen && (wake.revents & POLLIN) != 0) {
        char bytes[64];
        while (::read(helper->batchDone, bytes, sizeof bytes) > 0) {
        }
        continue;
      }
      // The helper's end of the pipe is closed: it has ended (its socket says so next), or it
      // broke the pipe and its answers are waited for on the socket.
      pipeOpen = false;
    }
    if (lost) continue;
    if (spent) {
      retire(*helper);  // it would go on with the rest: they go to a fresh one
    } else {
      release(*helper);
    }
  }
  return results;
}

void MediaHelperPool::readArrived(const Helper& helper, std::vector<QVariant>& results,
                                  std::size_t& next, std::size_t end,
                                  std::chrono::milliseconds deadline, bool& lost, bool& spent) {
  while (next < end && !spent) {
    pollfd arrived{helper.socket, POLLIN, 0};
    if (::poll(&arrived, 1, 0) <= 0) return;
    // The first bytes are here; the rest of the message follows at once from a live helper.
    std::optional<QVariant> result = receiveReply(helper, QDeadlineTimer(deadline), spent);
    if (!result) {
      lost = true;  // retired; this request answers null
      ++next;
      return;
    }
    results[next++] = std::move(*result);
  }
}

std::optional<QVariant> MediaHelperPool::receiveReply(const Helper& helper, QDeadlineTimer deadline,
                                                      bool& spent) {
  std::optional<QVariant> reply;
  if (std::optional<wire::Message> message = wire::receiveMessage(helper.socket, deadline)) {
    reply = wire::decode(message->body, message->files);
  }
  const QVariantList fields = reply ? reply->toList() : QVariantList();
  if (!reply || reply->typeId() != QMetaType::QVariantList || fields.size() != 2 ||
      fields[1].typeId() != QMetaType::LongLong) {
    retire(helper);  // late, dead or talking nonsense: it gets no second request
    return std::nullopt;
  }
  // Replaced before its lifetime CPU limit can end a request.
  spent = fields[1].toLongLong() > helper::kRetireAfterCpuMs;
  return fields[0];
}

std::optional<MediaHelperPool::Helper> MediaHelperPool::acquire() {
  {
    std::unique_lock lock(mutex_);
    idleOrFree_.wait(lock, [this] { return !idle_.empty() || running_ < size_; });
    if (!idle_.empty()) {
      const Helper helper = idle_.back();
      idle_.pop_back();
      return helper;
    }
    ++running_;
  }
  std::optional<Helper> helper = start();
  if (!helper) {
    std::lock_guard lock(mutex_);
    --running_;
    idleOrFree_.notify_one();
  }
  return helper;
}

std::optional<MediaHelperPool::Helper> MediaHelperPool::start() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  int batchPipe[2];
  if (::pipe2(batchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&files, pair[1], kHelperSocket);
  ::posix_spawn_file_actions_adddup2(&files, batchPipe[1], helper::kBatchDoneDescriptor);
  // The helper starts with default signal handling and nothing blocked, whatever this
  // process has set up (an ignored SIGPIPE, a blocked SIGCHLD).
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const QByteArray program = program_.toLocal8Bit();
  QByteArray limit =
      QByteArray(helper::kAddressSpaceArgument) + QByteArray::number(addressSpaceLimit_);
  char* argv[] = {const_cast<char*>(program.constData()), limit.data(), nullptr};
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, program.constData(), &files, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&files);
  ::posix_spawnattr_destroy(&attributes);
  ::close(pair[1]);
  ::close(batchPipe[1]);
  if (failed != 0) {
    ::close(pair[0]);
    ::close(batchPipe[0]);
    return std::nullopt;
  }
  // A helper says it is ready only once it is confined; one that cannot be is not used.
  const Helper helper{pid, pair[0], batchPipe[0]};
  const std::optional<wire::Message> ready =
      wire::receiveMessage(helper.socket, QDeadlineTimer(kStartLimit));
  const std::optional<QVariant> value =
      ready ? wire::decode(ready->body, ready->files) : std::nullopt;
  if (!value || *value != QVariant(helper::kReady)) {
    ::close(helper.socket);
    ::close(helper.batchDone);
    killAndReap(helper.pid);
    return std::nullopt;
  }
  return helper;
}

void MediaHelperPool::release(Helper helper) {
  std::lock_guard lock(mutex_);
  idle_.push_back(helper);
  idleOrFree_.notify_one();
}

void MediaHelperPool::retire(Helper helper) {
  ::close(helper.socket);
  ::close(helper.batchDone);
  killAndReap(helper.pid);
  std::lock_guard lock(mutex_);
  --running_;
  idleOrFree_.notify_one();
}

}  // namespace vellora::host::media
