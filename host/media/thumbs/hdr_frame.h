#pragma once

#include <QImage>
#include <QSize>

#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

// High-dynamic-range video frames (HLG and PQ, wide gamut) brought to the standard-range
// BT.709 picture a thumbnail shows: the transfer curve is undone to light, the primaries are
// converted, highlights above reference white are rolled off, and the BT.709 display curve is
// applied again. Any thread; no shared state.
namespace vellora::host::thumbs {

enum class HdrTransfer { hlg, pq };

// The high-dynamic-range curve a frame is coded with, or none for a standard-range frame.
std::optional<HdrTransfer> hdrTransferOf(AVColorTransferCharacteristic transfer);

// Luminance of reference (diffuse) white in nits: it becomes full white in the picture.
inline constexpr double kReferenceWhiteNits = 203.0;

// The frame scaled to `size` and converted; Format_RGB32, or a null QImage when the frame's
// pixel format cannot be read.
QImage hdrFrameToSdr(const AVFrame& frame, QSize size, HdrTransfer transfer);

}  // namespace vellora::host::thumbs
