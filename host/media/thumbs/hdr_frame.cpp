#include "host/media/thumbs/hdr_frame.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellora::host::thumbs {

namespace {

struct ScalerFree {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const {
    AVFrame* owned = frame;
    av_frame_free(&owned);
  }
};

using Matrix = std::array<std::array<float, 3>, 3>;

// Linear-light conversions to BT.709 primaries, from the primaries' chromaticities and the D65
// white. Six decimals: a saturated colour's small components come out of a near cancellation,
// and the BT.709 curve magnifies errors near black.
constexpr Matrix kFromBt2020{{{1.660491f, -0.587641f, -0.072850f},
                              {-0.124550f, 1.132900f, -0.008349f},
                              {-0.018151f, -0.100579f, 1.118730f}}};
constexpr Matrix kFromDisplayP3{{{1.224940f, -0.224940f, 0.0f},
                                 {-0.042057f, 1.042057f, 0.0f},
                                 {-0.019638f, -0.078636f, 1.098274f}}};
constexpr Matrix kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Wide-gamut video is BT.2020 unless it says otherwise.
const Matrix& primariesToBt709(AVColorPrimaries primaries) {
  switch (primaries) {
    case AVCOL_PRI_BT709:
      return kIdentity;
    case AVCOL_PRI_SMPTE432:
      return kFromDisplayP3;
    default:
      return kFromBt2020;
  }
}

// Red and blue luma weights of the frame's YCbCr matrix.
std::pair<float, float> lumaWeights(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return {0.2126f, 0.0722f};
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return {0.299f, 0.114f};
    default:
      return {0.2627f, 0.0593f};
  }
}

// HLG: signal to relative scene light (ITU-R BT.2100 inverse OETF), 0 to 1.
float hlgToScene(float signal) {
  constexpr float a = 0.17883277f, b = 0.28466892f, c = 0.55991073f;
  if (signal <= 0.5f) return signal * signal / 3.0f;
  return (std::exp((signal - c) / a) + b) / 12.0f;
}

// PQ: signal to display light in nits (SMPTE ST 2084 EOTF).
float pqToNits(float signal) {
  constexpr float m1 = 2610.0f / 16384.0f, m2 = 2523.0f / 4096.0f * 128.0f;
  constexpr float c1 = 3424.0f / 4096.0f, c2 = 2413.0f / 4096.0f * 32.0f,
                  c3 = 2392.0f / 4096.0f * 32.0f;
  const float p = std::pow(signal, 1.0f / m2);
  return 10000.0f * std::pow(std::max(p - c1, 0.0f) / (c2 - c3 * p), 1.0f / m1);
}

// HLG is shown as on its nominal 1000-nit display: the system gamma of 1.2 acts on the
// scene's luminance (BT.2100 OOTF).
constexpr float kHlgPeakNits = 1000.0f;
constexpr float kHlgSystemGamma = 1.2f;

// Highlights above reference white are rolled off from this linear level up, so that the
// frame's peak lands on white; a frame with nothing above white is left as it is.
constexpr float kShoulderStart = 0.75f;
// The peak is the level that all but this share of the pixels stay under: thin bright
// specks and the codec's overshoot at sharp edges are clipped instead of darkening the rest.
constexpr double kPeakOutliers = 0.01;

// Extended Reinhard curve over [start, peak] onto [start, 1]: slope 1 where it begins, 1 at
// the peak, and the identity when the peak is 1.
float rollOff(float value, float peak) {
  if (value <= kShoulderStart) return value;
  const float range = 1.0f - kShoulderStart;
  const float t = (value - kShoulderStart) / range;
  const float top = (peak - kShoulderStart) / range;
  return kShoulderStart + range * t * (1.0f + t / (top * top)) / (1.0f + t);
}

// The planar format of the frame's own depth the scaler writes, so samples keep their code
// values: 4:4:4 YCbCr, or GBR for RGB frames.
AVPixelFormat planarFormat(const AVPixFmtDescriptor& description) {
  const bool rgb = description.flags & AV_PIX_FMT_FLAG_RGB;
  switch (description.comp[0].depth) {
    case 8:
      return rgb ? AV_PIX_FMT_GBRP : AV_PIX_FMT_YUV444P;
    case 9:
      return rgb ? AV_PIX_FMT_GBRP9 : AV_PIX_FMT_YUV444P9;
    case 10:
      return rgb ? AV_PIX_FMT_GBRP10 : AV_PIX_FMT_YUV444P10;
    case 12:
      return rgb ? AV_PIX_FMT_GBRP12 : AV_PIX_FMT_YUV444P12;
    case 14:
      return rgb ? AV_PIX_FMT_GBRP14 : AV_PIX_FMT_YUV444P14;
    default:
      return rgb ? AV_PIX_FMT_GBRP16 : AV_PIX_FMT_YUV444P16;
  }
}

}  // namespace

std::optional<HdrTransfer> hdrTransferOf(AVColorTransferCharacteristic transfer) {
  switch (transfer) {
    case AVCOL_TRC_ARIB_STD_B67:
      return HdrTransfer::hlg;
    case AVCOL_TRC_SMPTE2084:
      return HdrTransfer::pq;
    default:
      return std::nullopt;
  }
}

QImage hdrFrameToSdr(const AVFrame& frame, QSize size, HdrTransfer transfer) {
  const auto sourceFormat = static_cast<AVPixelFormat>(frame.format);
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(sourceFormat);
  if (!description || description->nb_components < 3 ||
      (description->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) || size.isEmpty()) {
    return {};
  }
  const bool rgb = description->flags & AV_PIX_FMT_FLAG_RGB;
  const AVPixelFormat planar = planarFormat(*description);
  const int depth = av_pix_fmt_desc_get(planar)->comp[0].depth;

  // Scaled while still coded: the thumbnail is small, so the per-pixel light arithmetic below
  // runs on the thumbnail's pixels, not the frame's.
  std::unique_ptr<SwsContext, ScalerFree> scaler(
      sws_getContext(frame.width, frame.height, sourceFormat, size.width(), size.height(), planar,
                     SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!scaler) return {};
  if (!rgb) {
    // Same range on both sides: the code values pass through and are read with the frame's
    // own range below.
    const int* table = sws_getCoefficients(SWS_CS_BT2020);
    sws_setColorspaceDetails(scaler.get(), table, 0, table, 0, 0, 1 << 16, 1 << 16);
  }
  std::unique_ptr<AVFrame, FrameFree> scaled(av_frame_alloc());
  if (!scaled) return {};
  scaled->format = planar;
  scaled->width = size.width();
  scaled->height = size.height();
  if (av_frame_get_buffer(scaled.get(), 0) < 0) return {};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, scaled->data,
                scaled->linesize) <= 0) {
    return {};
  }

  const auto sample = [&](int plane, int x, int y) -> float {
    const uint8_t* row = scaled->data[plane] + std::ptrdiff_t(y) * scaled->linesize[plane];
    return depth > 8 ? float(reinterpret_cast<const uint16_t*>(row)[x]) : float(row[x]);
  };
  const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || rgb;
  const float unit = float(1 << (depth - 8));
  const float lumaOffset = fullRange ? 0.0f : 16.0f * unit;
  const float lumaScale = fullRange ? float((1 << depth) - 1) : 219.0f * unit;
  const float chromaScale = fullRange ? float((1 << depth) - 1) : 224.0f * unit;
  const float chromaMid = float(1 << (depth - 1));
  const auto [kr, kb] = lumaWeights(frame.colorspace);
  const float kg = 1.0f - kr - kb;
  const Matrix& toBt709 = primariesToBt709(frame.color_primaries);
  const float toRelative = 1.0f / float(kReferenceWhiteNits);

  // Pass one: light relative to reference white, BT.709 primaries; and each pixel's largest
  // component.
  const int width = size.width(), height = size.height();
  std::vector<std::array<float, 3>> light(std::size_t(width) * std::size_t(height));
  std::vector<float> largest(light.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::array<float, 3> coded;
      if (rgb) {
        coded = {sample(2, x, y) / lumaScale, sample(0, x, y) / lumaScale,
                 sample(1, x, y) / lumaScale};
      } else {
        const float luma = (sample(0, x, y) - lumaOffset) / lumaScale;
        const float cb = (sample(1, x, y) - chromaMid) / chromaScale;
        const float cr = (sample(2, x, y) - chromaMid) / chromaScale;
        const float r = luma + 2.0f * (1.0f - kr) * cr;
        const float b = luma + 2.0f * (1.0f - kb) * cb;
        coded = {r, (luma - kr * r - kb * b) / kg, b};
      }
      std::array<float, 3> linear;
      if (transfer == HdrTransfer::hlg) {
        for (int i = 0; i < 3; ++i) linear[i] = hlgToScene(std::clamp(coded[i], 0.0f, 1.0f));
        const float sceneLuma = 0.2627f * linear[0] + 0.6780f * linear[1] + 0.0593f * linear[2];
        const float gain =
            kHlgPeakNits * std::pow(std::max(sceneLuma, 1e-6f), kHlgSystemGamma - 1.0f);
        for (float& value : linear) value *= gain * toRelative;
      } else {
        for (int i = 0; i < 3; ++i) {
          linear[i] = pqToNits(std::clamp(coded[i], 0.0f, 1.0f)) * toRelative;
        }
      }
      const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
      std::array<float, 3>& out = light[at];
      for (int i = 0; i < 3; ++i) {
        // Colours outside BT.709 are clipped to its gamut.
        out[i] = std::max(0.0f, toBt709[i][0] * linear[0] + toBt709[i][1] * linear[1] +
                                    toBt709[i][2] * linear[2]);
      }
      largest[at] = 0.2126f * out[0] + 0.7152f * out[1] + 0.0722f * out[2];
    }
  }

  const auto rank =
      largest.begin() + std::ptrdiff_t(double(largest.size() - 1) * (1 - kPeakOutliers));
  std::nth_element(largest.begin(), rank, largest.end());
  const float peak = *rank;

  // Pass two: roll off the highlights on the largest component (which keeps each colour's
  // hue; what lies above the peak is clipped the same way), then the BT.709 display curve (BT.1886,
  // gamma 2.4) gives the coded picture.
  QImage picture(size, QImage::Format_RGB32);
  if (picture.isNull()) return {};
  const auto code = [](float value) {
    return int(std::lround(std::pow(std::clamp(value, 0.0f, 1.0f), 1.0f / 2.4f) * 255.0f));
  };
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) {
      std::array<float, 3> value = light[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      const float luma = 0.2126f * value[0] + 0.7152f * value[1] + 0.0722f * value[2];
      if (peak > 1.0f && luma > kShoulderStart) {
        const float gain = rollOff(std::min(luma, peak), peak) / luma;
        for (float& component : value) component *= gain;
      }
      const float top = std::max({value[0], value[1], value[2]});
      if (top > 1.0f) {
        for (float& component : value) component /= top;
      }
      row[x] = qRgb(code(value[0]), code(value[1]), code(value[2]));
    }
  }
  return picture;
}

}  // namespace vellora::host::thumbs
