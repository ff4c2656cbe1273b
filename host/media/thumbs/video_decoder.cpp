#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/hdr_frame.h"
#include "host/media/thumbs/picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <vector>

namespace vellora::host::thumbs {

namespace {

void initialiseAvOnce() {
  static std::once_flag once;
  // The host keeps no log, and FFmpeg would otherwise talk about every damaged file.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// FFmpeg reads the checked file through its descriptor, and stops reading at the deadline.
struct Input {
  const MediaFile* file;
  qint64 position = 0;
  QDeadlineTimer deadline;

  static int read(void* self, uint8_t* buffer, int size) {
    auto* input = static_cast<Input*>(self);
    if (input->deadline.hasExpired()) return AVERROR_EXIT;
    ssize_t got;
    do {
      got = ::pread(input->file->descriptor(), buffer, static_cast<size_t>(size),
                    static_cast<off_t>(input->position));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    input->position += got;
    return static_cast<int>(got);
  }

  static int64_t seek(void* self, int64_t offset, int whence) {
    auto* input = static_cast<Input*>(self);
    const qint64 size = input->file->size();
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        break;
      case SEEK_CUR:
        offset += input->position;
        break;
      case SEEK_END:
        offset += size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    input->position = offset;
    return offset;
  }

  static int interrupted(void* self) { return static_cast<Input*>(self)->deadline.hasExpired(); }
};

// Playlists, concatenation lists and image sequences name other files or URLs; a thumbnail of
// one file never opens anything else.
int refuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

struct FormatFree {
  void operator()(AVFormatContext* context) const {
    AVFormatContext* owned = context;
    avformat_close_input(&owned);
  }
};
struct IoFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    AVIOContext* owned = io;
    avio_context_free(&owned);
  }
};
struct CodecFree {
  void operator()(AVCodecContext* context) const {
    AVCodecContext* owned = context;
    avcodec_free_context(&owned);
  }
};
struct PacketFree {
  void operator()(AVPacket* packet) const {
    AVPacket* owned = packet;
    av_packet_free(&owned);
  }
};
struct DecodedFrameFree {
  void operator()(AVFrame* frame) const {
    AVFrame* owned = frame;
    av_frame_free(&owned);
  }
};
struct FrameScalerFree {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Clockwise quarter turns that make the picture upright, from a display matrix.
int clockwiseDegrees(const uint8_t* matrix, std::size_t size) {
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  const double anticlockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(anticlockwise)) return 0;
  int degrees = static_cast<int>(std::lround(-anticlockwise)) % 360;
  if (degrees < 0) degrees += 360;
  return (degrees + 45) / 90 % 4 * 90;
}

int swsColorspace(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      // Untagged video: high definition is BT.709 in practice, standard definition BT.601.
      return height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// True when a width × height picture in `format` stays within the budget; a format not known
// yet is weighed again, by its buffer, once the decoder knows it.
bool frameWithinBudget(int width, int height, int format) {
  if (!withinPixelCap(width, height)) return false;
  if (format == AV_PIX_FMT_NONE) return true;
  const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1);
  return bytes > 0 && bytes <= kMaxDecodeBytes;
}

// Every picture buffer the decoder asks for is checked against the budget first, with its
// real pixel format and depth.
int checkedBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  if (codec->codec_type == AVMEDIA_TYPE_VIDEO &&
      !frameWithinBudget(frame->width, frame->height, frame->format)) {
    return AVERROR(ENOMEM);
  }
  return avcodec_default_get_buffer2(codec, frame, flags);
}

// Reading the streams' first packets decodes pictures with FFmpeg's own buffers, so it runs
// only for containers whose header does not name the codec, with the pixel limit of the
// deepest format.
bool findStreamInfo(AVFormatContext* format) {
  std::vector<AVDictionary*> options(format->nb_streams, nullptr);
  for (AVDictionary*& dictionary : options) {
    av_dict_set_int(&dictionary, "max_pixels", kMaxDecodeBytes / 8, 0);
    av_dict_set(&dictionary, "threads", "1", 0);
  }
  const int found = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
  for (AVDictionary*& dictionary : options) av_dict_free(&dictionary);
  return found >= 0;
}

// The video stream to decode and its decoder, or -1.
int bestVideoStream(AVFormatContext* format, const AVCodec** decoder) {
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, decoder, 0);
  return index >= 0 && *decoder ? index : -1;
}

// The first frame of the stream, or null.
std::unique_ptr<AVFrame, DecodedFrameFree> firstFrame(AVFormatContext* format, int streamIndex,
                                                      AVCodecContext* codec, const Input& input) {
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, DecodedFrameFree> frame(av_frame_alloc());
  if (!packet || !frame) return nullptr;
  bool draining = false;
  while (!input.deadline.hasExpired()) {
    const int received = avcodec_receive_frame(codec, frame.get());
    if (received == 0) return frame;
    if (received != AVERROR(EAGAIN)) return nullptr;  // the end, or a decoder error
    if (draining) return nullptr;
    const int read = av_read_frame(format, packet.get());
    if (read < 0) {
      draining = true;
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (packet->stream_index == streamIndex) {
      // A damaged packet is skipped; the next one may still give a picture.
      avcodec_send_packet(codec, packet.get());
    }
    av_packet_unref(packet.get());
  }
  return nullptr;
}

// A standard-range frame scaled to `target` and converted with its own YCbCr matrix and range.
QImage standardFrame(const AVFrame& frame, const AVPixFmtDescriptor& description, QSize target) {
  const auto pixelFormat = static_cast<AVPixelFormat>(frame.format);
  std::unique_ptr<SwsContext, FrameScalerFree> scaler(
      sws_getContext(frame.width, frame.height, pixelFormat, target.width(), target.height(),
                     AV_PIX_FMT_BGRA, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!scaler) return {};
  if (!(description.flags & AV_PIX_FMT_FLAG_RGB) && description.nb_components >= 3) {
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG ||
                           pixelFormat == AV_PIX_FMT_YUVJ420P ||
                           pixelFormat == AV_PIX_FMT_YUVJ422P || pixelFormat == AV_PIX_FMT_YUVJ444P;
    sws_setColorspaceDetails(
        scaler.get(), sws_getCoefficients(swsColorspace(frame.colorspace, frame.height)),
        fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  }
  QImage picture(target, QImage::Format_ARGB32);
  if (picture.isNull()) return {};
  uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) {
    return {};
  }
  if (!(description.flags & AV_PIX_FMT_FLAG_ALPHA)) {
    picture.reinterpretAsFormat(QImage::Format_RGB32);
  }
  return picture;
}

}  // namespace

QImage decodeVideoFrame(const MediaFile& file, qint64 maxSide, QDeadlineTimer deadline) {
  if (maxSide < 1 || deadline.hasExpired()) return {};
  initialiseAvOnce();
  Input input{&file, 0, deadline};

  constexpr int kIoBufferBytes = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (!buffer) return {};
  std::unique_ptr<AVIOContext, IoFree> io(
      avio_alloc_context(buffer, kIoBufferBytes, 0, &input, &Input::read, nullptr, &Input::seek));
  if (!io) {
    av_free(buffer);
    return {};
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) return {};
  opened->pb = io.get();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  opened->interrupt_callback = {&Input::interrupted, &input};
  opened->io_open = &refuseOtherFiles;
  if (avformat_open_input(&opened, "", nullptr, nullptr) < 0) return {};  // frees `opened`
  std::unique_ptr<AVFormatContext, FormatFree> format(opened);
  // The header's picture size and format are checked before anything is decoded.
  const AVCodec* decoder = nullptr;
  int streamIndex = bestVideoStream(format.get(), &decoder);
  if (streamIndex < 0) {
    if (!findStreamInfo(format.get())) return {};
    streamIndex = bestVideoStream(format.get(), &decoder);
    if (streamIndex < 0) return {};
  }
  AVStream* stream = format->streams[streamIndex];
  if (stream->codecpar->width > 0 && stream->codecpar->height > 0 &&
      !frameWithinBudget(stream->codecpar->width, stream->codecpar->height,
                         stream->codecpar->format)) {
    return {};
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
  }

  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return {};
  // One thread: the media pool already runs several jobs side by side, and frame threading
  // would hold the first picture back.
  codec->thread_count = 1;
  codec->max_pixels = kMaxSourcePixels;
  codec->get_buffer2 = &checkedBuffer;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return {};

  const auto frame = firstFrame(format.get(), streamIndex, codec.get(), input);
  if (!frame || frame->width < 1 || frame->height < 1) return {};
  const auto pixelFormat = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(pixelFormat);
  if (!description || (description->flags & AV_PIX_FMT_FLAG_HWACCEL)) return {};

  // Display size: stretched by the pixel aspect ratio (the container's, else the codec's),
  // then fitted.
  QSize display(frame->width, frame->height);
  const AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, frame.get());
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
    const double width = std::round(frame->width * av_q2d(aspect));
    if (width >= 1 && width <= 1e6) display.setWidth(static_cast<int>(width));
  }
  const QSize target = fitWithin(display, maxSide);

  AVColorTransferCharacteristic transfer = frame->color_trc;
  if (transfer == AVCOL_TRC_UNSPECIFIED) transfer = stream->codecpar->color_trc;
  QImage picture;
  if (const auto hdr = hdrTransferOf(transfer)) {
    picture = hdrFrameToSdr(*frame, target, *hdr);
  } else {
    picture = standardFrame(*frame, *description, target);
  }
  if (picture.isNull()) return {};

  std::size_t matrixSize = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
  if (!matrix) {
    if (const AVFrameSideData* side =
            av_frame_get_side_data(frame.get(), AV_FRAME_DATA_DISPLAYMATRIX)) {
      matrix = side->data;
      matrixSize = side->size;
    }
  }
  if (const int degrees = clockwiseDegrees(matrix, matrixSize)) {
    picture = picture.transformed(QTransform().rotate(degrees));
  }
  return normalised(std::move(picture));
}

}  // namespace vellora::host::thumbs
