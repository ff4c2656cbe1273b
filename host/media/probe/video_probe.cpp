// The video half of the probe: duration, display size and the QuickTime metadata that dates a
// clip and ties it to its still, read from the container with FFmpeg's libavformat. Frames are
// decoded only for containers whose headers do not say the picture size (transport streams).

#include "host/media/probe/media_probe.h"
#include "host/media/probe/probe_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <vector>

namespace vellora::host::media {

namespace {

// Only the demuxers of the video extensions are let in. Others (playlists, concat lists, image
// sequences) would follow names written inside the file to other files or to the network.
constexpr char kDemuxers[] = "mov,matroska,avi,mpegts";
constexpr int kIoBufferSize = 64 * 1024;

constexpr char kQuickTimeCreationDate[] = "com.apple.quicktime.creationdate";
constexpr char kQuickTimeContentIdentifier[] = "com.apple.quicktime.content.identifier";
// Where else a container keeps its creation date: the QuickTime user-data date, then the
// movie header's creation time (which FFmpeg leaves out when the file holds none).
constexpr const char* kCreationDateSources[] = {kQuickTimeCreationDate, "date", "creation_time"};

struct IoState {
  ProbeFile* file;
  std::int64_t position = 0;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* state = static_cast<IoState*>(opaque);
  const std::int64_t got =
      state->file->readAt(state->position, buffer, static_cast<std::size_t>(size));
  if (got < 0) return state->file->expired() ? AVERROR_EXIT : AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  state->position += got;
  return static_cast<int>(got);
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
  auto* state = static_cast<IoState*>(opaque);
  if (whence & AVSEEK_SIZE) return state->file->size();
  std::int64_t target = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      target += state->position;
      break;
    case SEEK_END:
      target += state->file->size();
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  state->position = target;
  return target;
}

int interrupted(void* opaque) {
  return static_cast<ProbeFile*>(opaque)->expired() ? 1 : 0;
}

// A demuxer that wants to open another file or URL named by the file is refused.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// Owns the demuxer and its reader for one probe.
struct Demuxer {
  AVFormatContext* context = nullptr;
  AVIOContext* io = nullptr;
  IoState state;

  explicit Demuxer(ProbeFile& file) : state{&file} {}
  ~Demuxer() {
    if (context != nullptr) avformat_close_input(&context);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  bool open() {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return false;
    io = avio_alloc_context(buffer, kIoBufferSize, 0, &state, &readPacket, nullptr, &seekTo);
    if (io == nullptr) {
      av_free(buffer);
      return false;
    }
    context = avformat_alloc_context();
    if (context == nullptr) return false;
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback = {&interrupted, state.file};
    context->io_open = &refuseNestedOpen;
    context->format_whitelist = av_strdup(kDemuxers);
    const QByteArray name = state.file->path().toUtf8();  // a hint for the format guess only
    // On failure avformat_open_input frees the context and clears the pointer.
    return avformat_open_input(&context, name.constData(), nullptr, nullptr) == 0;
  }

  // The first video track; cover art that a container stores as a one-picture stream is not.
  AVStream* firstVideoStream() const {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      AVStream* stream = context->streams[i];
      if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return stream;
      }
    }
    return nullptr;
  }

  // Reads the streams' first packets; decodes frames only under the pixel cap, one thread.
  void findStreamInfo() {
    const unsigned streams = context->nb_streams;
    std::vector<AVDictionary*> options(streams, nullptr);
    for (AVDictionary*& dictionary : options) {
      av_dict_set_int(&dictionary, "max_pixels", kMaxProbePixels, 0);
      av_dict_set(&dictionary, "threads", "1", 0);
    }
    avformat_find_stream_info(context, streams > 0 ? options.data() : nullptr);
    for (AVDictionary*& dictionary : options) av_dict_free(&dictionary);
  }
};

std::optional<double> durationSeconds(const AVFormatContext* context) {
  if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
    return static_cast<double>(context->duration) / AV_TIME_BASE;
  }
  std::optional<double> longest;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
    const double seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (!longest || seconds > *longest) longest = seconds;
  }
  return longest;
}

// Rounds halves away from zero; nothing when the value has no 64-bit integer.
std::optional<qint64> roundedInteger(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<qint64>(std::llround(value));
}

const char* metadataText(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, AV_DICT_MATCH_CASE);
  return entry != nullptr ? entry->value : nullptr;
}

// An ISO 8601 date-time as milliseconds since the epoch; a time without a zone counts as UTC.
std::optional<qint64> isoDateMs(const char* text) {
  if (text == nullptr) return std::nullopt;
  QDateTime date = QDateTime::fromString(QString::fromUtf8(text).trimmed(), Qt::ISODateWithMs);
  if (!date.isValid()) return std::nullopt;
  if (date.timeSpec() == Qt::LocalTime) date.setTimeSpec(Qt::UTC);
  return date.toMSecsSinceEpoch();
}

// Display size: the stored size stretched by the pixel aspect (the container's, as an MP4
// "pasp" box or Matroska display size, else the codec's), then turned by the track's display
// matrix the way a 2-D affine transform turns a size (absolute values).
void readSize(AVFormatContext* context, AVStream* stream, QVariantMap& map) {
  double width = stream->codecpar->width;
  double height = stream->codecpar->height;
  if (width <= 0 || height <= 0) return;
  const AVRational aspect = av_guess_sample_aspect_ratio(context, stream, nullptr);
  if (aspect.num > 0 && aspect.den > 0) width = width * aspect.num / aspect.den;

  size_t matrixSize = 0;
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize));
  if (matrix != nullptr && matrixSize >= 9 * sizeof(std::int32_t)) {
    // Row-major {a, b, u, c, d, v, x, y, w}; a to d are 16.16 fixed point.
    const double a = matrix[0] / 65536.0, b = matrix[1] / 65536.0;
    const double c = matrix[3] / 65536.0, d = matrix[4] / 65536.0;
    const double turnedWidth = a * width + c * height;
    const double turnedHeight = b * width + d * height;
    width = turnedWidth;
    height = turnedHeight;
  }
  if (auto value = roundedInteger(std::fabs(width))) map.insert(QStringLiteral("width"), *value);
  if (auto value = roundedInteger(std::fabs(height))) map.insert(QStringLiteral("height"), *value);
}

}  // namespace

std::optional<QVariantMap> probeVideo(const QString& path, QDeadlineTimer deadline) {
  initialiseProbeLibraries();
  std::unique_ptr<ProbeFile> file = ProbeFile::open(path, deadline);
  if (!file) return std::nullopt;
  Demuxer demuxer(*file);
  if (!demuxer.open()) return std::nullopt;

  // Containers with a header (MP4, QuickTime, Matroska, AVI) say size and duration there;
  // only when they do not are the first packets read.
  AVStream* video = demuxer.firstVideoStream();
  if (video == nullptr || video->codecpar->width <= 0 || video->codecpar->height <= 0 ||
      !durationSeconds(demuxer.context)) {
    demuxer.findStreamInfo();
    video = demuxer.firstVideoStream();
  }
  if (file->expired()) return std::nullopt;

  QVariantMap map;
  if (const auto seconds = durationSeconds(demuxer.context); seconds && *seconds > 0) {
    if (auto ms = roundedInteger(*seconds * 1000)) map.insert(QStringLiteral("durationMs"), *ms);
  }
  if (video != nullptr) readSize(demuxer.context, video, map);

  const AVDictionary* metadata = demuxer.context->metadata;
  if (const char* date = metadataText(metadata, kQuickTimeCreationDate)) {
    map.insert(QStringLiteral("quickTimeDate"), QString::fromUtf8(date));
  }
  if (const char* id = metadataText(metadata, kQuickTimeContentIdentifier)) {
    map.insert(QStringLiteral("contentId"), QString::fromUtf8(id));
  }
  for (const char* key : kCreationDateSources) {
    if (auto ms = isoDateMs(metadataText(metadata, key))) {
      map.insert(QStringLiteral("creationMs"), *ms);
      break;
    }
  }
  if (map.isEmpty()) return std::nullopt;
  return map;
}

}  // namespace vellora::host::media
