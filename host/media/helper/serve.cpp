#include "host/media/helper/serve.h"

#include "host/media/helper/messages.h"
#include "host/media/helper/requests.h"
#include "host/media/helper/sandbox.h"
#include "host/media/helper/wire.h"
#include "host/media/in_process_services.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImageReader>

#include <cerrno>
#include <thread>

#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellora::host::media::helper {
namespace {

constexpr int kSocket = 3;

// The helper's CPU time, read again only when 20 ms have passed since the last reading: the
// host compares it with a limit of minutes, and a probe takes less time than the reading.
qint64 cpuMs() {
  static QDeadlineTimer fresh(0);
  static qint64 ms = 0;
  if (!fresh.hasExpired()) return ms;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  ms = qint64{usage.ru_utime.tv_sec + usage.ru_stime.tv_sec} * 1000 +
       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  fresh.setRemainingTime(20);
  return ms;
}

bool isInteger(const QVariant& v) {
  return v.typeId() == QMetaType::LongLong;
}

QVariant answer(const MediaServices& services, const QVariantList& request,
                const ExtraRequests& extra) {
  if (request.isEmpty() || !isInteger(request[0])) return {};
  const qint64 code = request[0].toLongLong();
  const auto textAt = [&](int i) {
    return request.size() > i && request[i].typeId() == QMetaType::QString;
  };
  switch (code) {
    case kProbe:
      if (request.size() != 2 || !textAt(1)) return {};
      return services.probeFile(request[1].toString());
    case kThumbnails: {
      if (request.size() != 4 || !textAt(1) || request[2].typeId() != QMetaType::QVariantList ||
          request[3].typeId() != QMetaType::Bool) {
        return {};
      }
      QList<qint64> sizes;
      for (const QVariant& size : request[2].toList()) {
        if (!isInteger(size)) return {};
        sizes.append(size.toLongLong());
      }
      if (sizes.isEmpty()) return {};
      return services.thumbnails(request[1].toString(), sizes, request[3].toBool());
    }
    case kPixels:
      if (request.size() != 3 || !textAt(1) || !isInteger(request[2]) ||
          request[2].toLongLong() <= 0) {
        return {};
      }
      return services.pixels(request[1].toString(), request[2].toLongLong());
    default:
      if (code >= kFirstTestRequest && extra) return extra(code, request).value_or(QVariant());
      return {};
  }
}

// Ends the process as soon as the host hangs up, also in the middle of a decode that would
// otherwise run on until its CPU limit.
void watchHost() {
  std::thread([] {
    pollfd entry{kSocket, POLLRDHUP, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }).detach();
}

// The address-space limit given by the host, or the larger one of a picture helper.
long long addressSpaceLimit(int argc, char** argv) {
  const QByteArray prefix(kAddressSpaceArgument);
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (!argument.startsWith(prefix)) continue;
    bool ok = false;
    const long long limit = argument.mid(prefix.size()).toLongLong(&ok);
    return ok ? limit : -1;
  }
  return kPictureAddressSpaceLimit;
}

bool send(const QVariant& value) {
  std::optional<wire::Encoded> encoded = wire::encode(value, true);
  return encoded &&
         wire::sendMessage(kSocket, encoded->body, encoded->files, QDeadlineTimer::Forever);
}

// Answers one request; false once the host can no longer be told anything.
bool sendAnswer(const MediaServices& services, const QVariantList& request,
                const ExtraRequests& extra) {
  QVariant result;
  try {
    result = answer(services, request, extra);
  } catch (...) {
    result = QVariant();  // an allocation refused under the address-space limit lands here
  }
  // A result that cannot be sent (a kind of value messages do not carry, no shared
  // memory) still gets its null answer.
  return send(QVariantList{result, cpuMs()}) || send(QVariantList{QVariant(), cpuMs()});
}

// Tells the host that every reply of a batch is on the socket, so that it need not wake for each
// one. Best effort: a full pipe already holds a byte that wakes the host.
void signalBatchDone() {
  const char done = 1;
  while (::write(kBatchDoneDescriptor, &done, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

int runMediaHelper(int argc, char** argv, const ExtraRequests& extra) {
  struct stat socketStat {};
  if (::fstat(kSocket, &socketStat) != 0 || !S_ISSOCK(socketStat.st_mode)) return 2;
  struct stat doneStat {};
  if (::fstat(kBatchDoneDescriptor, &doneStat) != 0 || !S_ISFIFO(doneStat.st_mode)) return 2;
  // Only the socket, the batch pipe and the three standard descriptors (all /dev/null) stay
  // open.
  ::close_range(kBatchDoneDescriptor + 1, ~0U, 0);
  // Few malloc arenas: each reserves address space that counts against the limit.
  ::mallopt(M_ARENA_MAX, 2);

  QCoreApplication app(argc, argv);
  const MediaServices services = inProcessMediaServices();
  // Image plug-ins are found and loaded here, once, rather than inside the first request.
  QImageReader::supportedImageFormats();
  if (!enterSandbox(addressSpaceLimit(argc, argv))) return 3;
  watchHost();
  if (!send(QVariant(kReady))) return 0;

  for (;;) {
    std::optional<wire::Message> message = wire::receiveMessage(kSocket, QDeadlineTimer::Forever);
    if (!message) return 0;
    const std::optional<QVariant> request = wire::decode(message->body, message->files);
    message.reset();
    const QVariantList fields = request && request->typeId() == QMetaType::QVariantList
                                    ? request->toList()
                                    : QVariantList();
    // A batch is answered request by request, so that the host knows which one a crash or
    // a missed deadline belongs to and sends the rest elsewhere.
    if (fields.size() == 2 && isInteger(fields[0]) && fields[0].toLongLong() == kBatch &&
        fields[1].typeId() == QMetaType::QVariantList) {
      for (const QVariant& each : fields[1].toList()) {
        const QVariantList one =
            each.typeId() == QMetaType::QVariantList ? each.toList() : QVariantList();
        const bool nested = !one.isEmpty() && isInteger(one[0]) && one[0].toLongLong() == kBatch;
        if (!sendAnswer(services, nested ? QVariantList() : one, extra)) return 0;
      }
      signalBatchDone();
      continue;
    }
    if (!sendAnswer(services, fields, extra)) return 0;
  }
}

}  // namespace vellora::host::media::helper
