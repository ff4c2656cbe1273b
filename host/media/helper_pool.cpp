#include "host/media/helper_pool.h"

#include "host/media/helper/messages.h"
#include "host/media/helper/requests.h"
#include "host/media/helper/sandbox.h"
#include "host/media/helper/wire.h"

#include <csignal>
#include <thread>

#include <fcntl.h>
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
  std::optional<wire::Message> message;
  if (wire::sendMessage(helper->socket, encoded->body, encoded->files, timer)) {
    message = wire::receiveMessage(helper->socket, timer);
  }
  std::optional<QVariant> reply;
  if (message) reply = wire::decode(message->body, message->files);
  const QVariantList fields = reply ? reply->toList() : QVariantList();
  if (!reply || reply->typeId() != QMetaType::QVariantList || fields.size() != 2 ||
      fields[1].typeId() != QMetaType::LongLong) {
    retire(*helper);  // late, dead or talking nonsense: it gets no second request
    return {};
  }
  if (fields[1].toLongLong() > helper::kRetireAfterCpuMs) {
    retire(*helper);  // replaced before its lifetime CPU limit can end a request
  } else {
    release(*helper);
  }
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
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&files, pair[1], kHelperSocket);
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
  if (failed != 0) {
    ::close(pair[0]);
    return std::nullopt;
  }
  // A helper says it is ready only once it is confined; one that cannot be is not used.
  const Helper helper{pid, pair[0]};
  const std::optional<wire::Message> ready =
      wire::receiveMessage(helper.socket, QDeadlineTimer(kStartLimit));
  const std::optional<QVariant> value =
      ready ? wire::decode(ready->body, ready->files) : std::nullopt;
  if (!value || *value != QVariant(helper::kReady)) {
    ::close(helper.socket);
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
  killAndReap(helper.pid);
  std::lock_guard lock(mutex_);
  --running_;
  idleOrFree_.notify_one();
}

}  // namespace vellora::host::media
