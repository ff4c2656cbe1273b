// The media helper as the tests build it: the same process, sandbox and request loop, plus
// requests that make it misbehave on purpose or try what its sandbox forbids. Only the tests
// start this executable.

#include "host/media/helper/messages.h"
#include "host/media/helper/requests.h"
#include "host/media/helper/serve.h"
#include "tests/host/media/testing_requests.h"

#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace helper = vellora::host::media::helper;
namespace wire = vellora::host::media::wire;
namespace testing = vellora::testing::media_helper;

namespace {

qint64 errnoOf(int result) {
  if (result >= 0) {
    ::close(result);
    return 0;
  }
  return errno;
}

std::optional<QVariant> answer(qint64 code, const QVariantList& request) {
  const QVariant arg = request.value(1);
  switch (code) {
    case testing::kCrash:
      std::abort();
    case testing::kHang:
      for (;;) QThread::sleep(1);
    case testing::kPid:
      return QVariant(qint64{::getpid()});
    case testing::kSleep:
      QThread::msleep(static_cast<unsigned long>(arg.toLongLong()));
      return QVariant(QStringLiteral("awake"));
    case testing::kGarbage: {
      // A message that promises a list and ends after its tag, before the real reply.
      const QByteArray body("\x07", 1);
      wire::sendMessage(3, body, wire::Descriptors(), QDeadlineTimer::Forever);
      return QVariant(QStringLiteral("after the garbage"));
    }
    case testing::kOpenForWriting: {
      const QByteArray path = arg.toString().toLocal8Bit();
      return QVariant(QVariantList{
          errnoOf(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600)),
          errnoOf(::open(path.constData(), O_RDWR)), errnoOf(::open(path.constData(), O_RDONLY)),
          qint64{::unlink(path.constData()) == 0 ? 0 : errno}});
    }
    case testing::kOpenSocket:
      return QVariant(QVariantList{errnoOf(::socket(AF_INET, SOCK_STREAM, 0)),
                                   errnoOf(::socket(AF_INET6, SOCK_DGRAM, 0)),
                                   errnoOf(::socket(AF_UNIX, SOCK_STREAM, 0))});
    case testing::kAllocate: {
      const auto bytes = static_cast<size_t>(arg.toLongLong());
      void* memory = std::malloc(bytes);
      if (memory == nullptr) return QVariant(false);
      std::memset(memory, 1, bytes);
      std::free(memory);
      return QVariant(true);
    }
    case testing::kCloseBatchPipe:
      ::close(helper::kBatchDoneDescriptor);
      return QVariant(QStringLiteral("closed"));
    case testing::kBytes:
      return QVariant(QByteArray(static_cast<qsizetype>(arg.toLongLong()), 'v'));
    default:
      return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return helper::runMediaHelper(argc, argv, answer);
}
