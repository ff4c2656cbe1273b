/*
 * Sends and receives length-prefixed messages, with descriptors beside the bytes. Both directions
 * try the socket first without blocking and call `waitFor` only when it is full or empty, so one
 * deadline covers a whole message. After a failure part of a message may already have passed, and
 * nothing here looks for the start of the next one.
 */
#include "host/media/helper/messages.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace vellora::host::media::wire {
namespace {

// Waits until the socket is ready for `events`; false on timeout, error or hang-up without
// anything left to read.
bool waitFor(int socket, short events, QDeadlineTimer deadline) {
  for (;;) {
    pollfd entry{socket, events, 0};
    // Taken anew in each round, so signals that interrupt the poll do not lengthen the wait.
    const qint64 left = deadline.remainingTime();
    // A deadline that never expires gives -1, which poll takes as no limit; other waits are capped
    // to fit an int. An expired one gives 0: a single look without waiting.
    const int timeout = left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, 1 << 30));
    const int n = ::poll(&entry, 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Tested before hang-up, so bytes that a closing peer left behind can still be read.
    if (entry.revents & events) return true;
    return false;  // POLLERR, POLLHUP or POLLNVAL with nothing we asked for
  }
}

bool sendAll(int socket, const char* data, qsizetype size, const Descriptors* files,
             QDeadlineTimer deadline) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxSharedFiles)];
  while (size > 0) {
    // Sent at once while the socket has room; the wait is only for a full one.
    iovec io{const_cast<char*>(data), static_cast<size_t>(size)};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    if (files != nullptr && files->size() > 0) {
      const size_t bytes = sizeof(int) * static_cast<size_t>(files->size());
      std::memset(control, 0, sizeof control);
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(bytes);
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(bytes);
      std::memcpy(CMSG_DATA(header), files->fds().data(), bytes);
    }
    // MSG_DONTWAIT makes a full socket answer EAGAIN even if it is a blocking one, which leaves
    // the waiting to the deadline.
    const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!waitFor(socket, POLLOUT, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    files = nullptr;  // the files went with these bytes
    // The socket may take only a part: if 60 bytes of a 104-byte frame went, the next round sends
    // the other 44, without files.
    data += n;
    size -= n;
  }
  return true;
}

// Fills exactly `size` bytes or fails; a size of 0 succeeds without touching the socket.
// Descriptors are added to `files` in whichever round they arrive.
bool receiveAll(int socket, char* data, qsizetype size, Descriptors& files,
                QDeadlineTimer deadline) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxSharedFiles)];
  while (size > 0) {
    // What has come already is read at once; the wait is for what has not.
    iovec io{data, static_cast<size_t>(size)};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!waitFor(socket, POLLIN, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      // `cmsg_len` counts the header too: with 4-byte ints, three descriptors leave 12 bytes after
      // it, so 12 / 4 = 3.
      const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
        files.add(fd);  // owned from here on, also when the message is refused below
      }
    }
    // MSG_CTRUNC means that some descriptors did not fit and were lost, so the message is
    // incomplete.
    if ((message.msg_flags & MSG_CTRUNC) != 0 || files.size() > kMaxSharedFiles) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

bool sendMessage(int socket, const QByteArray& body, const Descriptors& files,
                 QDeadlineTimer deadline) {
  // Checked before the size is narrowed to 32 bits below.
  if (body.size() > static_cast<qsizetype>(kMaxMessageBytes)) return false;
  const quint32 length = qToLittleEndian(static_cast<quint32>(body.size()));
  // Length and body share one buffer, so the files leave with the first bytes of the length. A
  // 5-byte body makes a 9-byte frame.
  QByteArray frame(reinterpret_cast<const char*>(&length), sizeof length);
  frame.append(body);
  return sendAll(socket, frame.constData(), frame.size(), &files, deadline);
}

std::optional<Message> receiveMessage(int socket, QDeadlineTimer deadline) {
  Message message;
  quint32 length = 0;
  // Both reads collect into the same `message.files`, since the descriptors normally come with the
  // length, not the body.
  if (!receiveAll(socket, reinterpret_cast<char*>(&length), sizeof length, message.files,
                  deadline)) {
    return std::nullopt;
  }
  length = qFromLittleEndian(length);
  // Checked before the resize, so a wrong length cannot ask for a huge buffer.
  if (length > kMaxMessageBytes) return std::nullopt;
  message.body.resize(static_cast<qsizetype>(length));
  if (!receiveAll(socket, message.body.data(), message.body.size(), message.files, deadline)) {
    return std::nullopt;
  }
  return message;
}

}  // namespace vellora::host::media::wire
