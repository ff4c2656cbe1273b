/*
 * Decodes the primary image of a HEIF file into an upright QImage no larger than asked for.
 * libheif pulls the bytes through callbacks on the open descriptor, and the size it then announces
 * is checked before any pixels are decoded to interleaved 8-bit RGB or RGBA. The decoded plane is
 * wrapped without a copy, converted, shrunk and handed to `normalised` with the colour space found
 * on the image handle. Context, handle, options and image sit in unique_ptrs, so an early return
 * frees what exists by then.
 */
#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/picture.h"

#include <libheif/heif.h>

#include <unistd.h>
#include <cerrno>
#include <memory>
#include <mutex>

namespace vellora::host::thumbs {

namespace {

void initialiseHeifOnce() {
  // Threads may arrive here together: call_once lets one run heif_init and holds the others until
  // it has returned.
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });  // kept for the life of the process
}

// Reads the file through its descriptor, so the file that was checked is the file decoded.
struct FileReader {
  // Borrowed, not owned: the file has to stay open for as long as libheif can call back.
  const MediaFile* file;
  // Offset of the next read. It is kept here because pread neither uses nor moves the descriptor's
  // own offset.
  qint64 position = 0;

  static int64_t getPosition(void* self) { return static_cast<FileReader*>(self)->position; }
  // All or nothing: 0 means that `size` bytes arrived. Asked for 100 bytes at 950 of a 1000-byte
  // file, the first pread gives 50 and the next gives 0, so the answer is -1 and `position` stays
  // at 950.
  static int read(void* data, size_t size, void* self) {
    auto* reader = static_cast<FileReader*>(self);
    size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(reader->file->descriptor(), static_cast<char*>(data) + done,
                                  size - done, static_cast<off_t>(reader->position + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return -1;
      done += static_cast<size_t>(got);
    }
    reader->position += static_cast<qint64>(size);
    return 0;
  }
  static int seek(int64_t position, void* self) {
    auto* reader = static_cast<FileReader*>(self);
    // The end itself is a valid position; a read of one byte or more from there then fails.
    if (position < 0 || position > reader->file->size()) return -1;
    reader->position = position;
    return 0;
  }
  // Answers from the known size without waiting, so a box that claims to run past the end is
  // reported at once.
  static heif_reader_grow_status waitForFileSize(int64_t target, void* self) {
    return target <= static_cast<FileReader*>(self)->file->size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
  }
};

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// The picture's colour space: an embedded ICC profile, or the Display P3 primaries that
// phones announce in their colour box; anything else is taken as sRGB.
QColorSpace colorSpaceOf(const heif_image_handle* handle) {
  switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      QByteArray icc(static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(handle)),
                     Qt::Uninitialized);
      if (icc.isEmpty() ||
          heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) {
        return {};
      }
      // Bytes that do not parse as a profile give an invalid QColorSpace, the same answer as for
      // no profile.
      return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* nclx = nullptr;
      if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok) return {};
      const bool displayP3 = nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1;
      // libheif allocated this struct for the caller, so the primaries are read out before it is
      // released.
      heif_nclx_color_profile_free(nclx);
      return displayP3 ? QColorSpace(QColorSpace::Primaries::DciP3D65,
                                     QColorSpace::TransferFunction::SRgb)
                       : QColorSpace();
    }
    default:
      return {};
  }
}

}  // namespace

bool looksLikeHeif(QByteArrayView header) {
  // Twelve bytes hold the first box's size, its type and the major brand. Below, libheif's "maybe"
  // and "unsupported" answers both count as no.
  if (header.size() < 12) return false;
  initialiseHeifOnce();
  return heif_check_filetype(reinterpret_cast<const uint8_t*>(header.data()),
                             static_cast<int>(header.size())) == heif_filetype_yes_supported;
}

QImage decodeHeif(const MediaFile& file, qint64 maxSide) {
  if (maxSide < 1) return {};
  initialiseHeifOnce();
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) return {};
  heif_reader reader{};
  reader.reader_api_version = 1;
  reader.get_position = &FileReader::getPosition;
  reader.read = &FileReader::read;
  reader.seek = &FileReader::seek;
  reader.wait_for_file_size = &FileReader::waitForFileSize;
  // Stays alive until the function returns, so reads that libheif puts off until heif_decode_image
  // still find it.
  FileReader state{&file};
  if (heif_context_read_from_reader(context.get(), &reader, &state, nullptr).code !=
      heif_error_Ok) {
    return {};
  }
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) {
    return {};
  }
  std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
  if (!withinPixelCap(heif_image_handle_get_width(handle.get()),
                      heif_image_handle_get_height(handle.get()))) {
    return {};
  }
  // This one flag picks both the chroma asked of libheif and the QImage format laid over the
  // result. The two must agree, at 3 or 4 bytes per pixel, or the rows would be misread.
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const bool premultiplied = heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return {};
  // Deeper pictures come out at 8 bits per channel, which the QImage formats below expect.
  options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                        options.get())
          .code != heif_error_Ok) {
    return {};
  }
  std::unique_ptr<heif_image, ImageFree> image(rawImage);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_primary_width(image.get());
  const int height = heif_image_get_primary_height(image.get());
  if (!plane || width < 1 || height < 1) return {};
  const QImage::Format format = !alpha          ? QImage::Format_RGB888
                                : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                : QImage::Format_RGBA8888;
  // A view of libheif's plane; the converted copy owns its pixels.
  const QImage view(plane, width, height, stride, format);
  // Neither working format equals a format of the view, so convertToFormat has to make a new
  // image. With equal formats it would share the view's memory, which goes away with `image`.
  // Premultiplied alpha also keeps the colour of transparent pixels from bleeding into their
  // neighbours when scaled.
  const QImage::Format working = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  QImage picture = scaledTo(view.convertToFormat(working), fitWithin(view.size(), maxSide));
  // There is no call to `oriented` here: libheif has already applied the container's rotation
  // while decoding, and a second turn would undo the upright picture.
  return normalised(std::move(picture), colorSpaceOf(handle.get()));
}

}  // namespace vellora::host::thumbs
