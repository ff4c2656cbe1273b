/*
 * Makes the media files the probe tests read: still pictures through Qt, vips or libheif, clips
 * through ffmpeg, and raw byte files for damaged input. EXIF fields travel in one Exif value that
 * fill() turns into Exiv2 data, either written into a finished file or encoded as a block for HEIC
 * and AVIF. Writers report failure by returning false, leaving the test to assert on it.
 */
#include "tests/host/probe/probe_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

#include <memory>

namespace vellora::testing::probe {

namespace {

// RGB888 has three bytes per pixel, which writeHeic() relies on when it copies rows. The coloured
// top left quarter makes a turned picture recognisable.
QImage pattern(QSize size) {
  QImage image(size, QImage::Format_RGB888);
  image.fill(QColor(40, 90, 160));
  QPainter painter(&image);
  painter.fillRect(0, 0, size.width() / 2, size.height() / 2, QColor(220, 180, 30));
  return image;
}

// False covers a program that can't be started, one that runs beyond two minutes, a crash and a
// non-zero exit code. The tool's error output is forwarded to the test's own.
bool run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return false;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Fields that are unset leave the data untouched. The offsets are added by tag number, so the key
// doesn't depend on Exiv2 knowing a name for it. add() doesn't look for duplicates, unlike the
// assignments through [], which replace.
void fill(Exiv2::ExifData& data, const Exif& exif) {
  if (exif.orientation) data["Exif.Image.Orientation"] = static_cast<uint16_t>(*exif.orientation);
  if (exif.dateTime) data["Exif.Image.DateTime"] = *exif.dateTime;
  if (exif.dateTimeOriginal) data["Exif.Photo.DateTimeOriginal"] = *exif.dateTimeOriginal;
  if (exif.offsetTime) {
    Exiv2::AsciiValue value(*exif.offsetTime);
    data.add(Exiv2::ExifKey(0x9010, "Photo"), &value);
  }
  if (exif.offsetTimeOriginal) {
    Exiv2::AsciiValue value(*exif.offsetTimeOriginal);
    data.add(Exiv2::ExifKey(0x9011, "Photo"), &value);
  }
  std::optional<QByteArray> note = exif.makerNote;
  // An explicit maker note wins over one built from the content id, which lets a test supply a
  // broken note.
  if (!note && exif.appleContentId) note = appleMakerNote(*exif.appleContentId);
  if (note) {
    data["Exif.Image.Make"] = std::string("Apple");
    Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(note->constData()),
                           static_cast<long>(note->size()), Exiv2::invalidByteOrder,
                           Exiv2::undefined);
    data.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
  }
}

}  // namespace

// A new Exif field has to be added here as well as in fill(). Otherwise a value with just that
// field set counts as empty and the writers skip its metadata.
bool hasExif(const Exif& exif) {
  return exif.orientation || exif.dateTime || exif.dateTimeOriginal || exif.offsetTime ||
         exif.offsetTimeOriginal || exif.appleContentId || exif.makerNote;
}

QByteArray appleMakerNote(const std::string& contentId, bool bigEndian) {
  QByteArray note("Apple iOS", 10);  // with its NUL
  note.append('\0').append('\x01');
  note.append(bigEndian ? "MM" : "II");
  auto u16 = [&](quint16 v) {
    if (bigEndian) {
      note.append(char(v >> 8)).append(char(v));
    } else {
      note.append(char(v)).append(char(v >> 8));
    }
  };
  auto u32 = [&](quint32 v) {
    if (bigEndian) {
      u16(quint16(v >> 16));
      u16(quint16(v));
    } else {
      u16(quint16(v));
      u16(quint16(v >> 16));
    }
  };
  // The count includes the NUL, so a 36-character id gives 37.
  const quint32 length = quint32(contentId.size() + 1);
  u16(1);       // one entry
  u16(17);      // tag
  u16(2);       // ASCII
  u32(length);  // count, with the NUL
  // Header, entry count, one entry and the link to the next IFD add up to 32, measured from the
  // first byte of the note.
  const quint32 valueAt = 14 + 2 + 12 + 4;
  // Values of up to four bytes live in the entry itself: "abc" with its NUL just fits. Either
  // branch writes exactly four bytes, so the link stays at offset 28.
  if (length <= 4) {
    QByteArray inline_(contentId.c_str(), qsizetype(length));
    note.append(inline_.leftJustified(4, '\0'));
  } else {
    u32(valueAt);
  }
  u32(0);  // no next IFD
  if (length > 4) note.append(contentId.c_str(), qsizetype(length));
  return note;
}

QByteArray encodeExif(const Exif& exif) {
  Exiv2::ExifData data;
  fill(data, exif);
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, data);
  return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

bool writeImage(const QString& path, QSize size, const Exif& exif) {
  const QString extension = QFileInfo(path).suffix().toLower();
  const QImage image = pattern(size);
  bool written = false;
  if (extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "bmp") {
    written = image.save(path, nullptr, 90);
  } else {
    // vips writes the formats Qt's built-in plug-ins do not.
    QTemporaryDir dir;
    const QString png = dir.filePath("source.png");
    // The temporary directory has to outlive the vips run, which reads the PNG from it.
    written = image.save(png) && run("vips", {"copy", png, path});
  }
  // Returning early without tags keeps Exiv2 away from formats it can't write EXIF into, such as
  // GIF.
  if (!written || !hasExif(exif)) return written;
  return writeExif(path, exif);
}

bool writeExif(const QString& path, const Exif& exif) {
  try {
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Existing metadata is read first so that writing back keeps it and adds to it.
    file->readMetadata();
    fill(file->exifData(), exif);
    file->writeMetadata();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool writeHeic(const QString& path, QSize size, const Exif& exif, bool av1,
               int containerOrientation) {
  // The library is initialised once per process, and a failure is remembered for later calls.
  static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
  if (!initialised) return false;
  // Each libheif object gets an owner as soon as it exists, so the early returns below release
  // what was made so far.
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                      &heif_context_free);
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(
          context.get(), av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
          .code != heif_error_Ok) {
    return false;
  }
  std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoderOwner(
      encoder, &heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder, 50);

  heif_image* raw = nullptr;
  if (heif_image_create(size.width(), size.height(), heif_colorspace_RGB,
                        heif_chroma_interleaved_RGB, &raw)
          .code != heif_error_Ok) {
    return false;
  }
  std::unique_ptr<heif_image, decltype(&heif_image_release)> image(raw, &heif_image_release);
  heif_image_add_plane(image.get(), heif_channel_interleaved, size.width(), size.height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  const QImage source = pattern(size);
  for (int y = 0; y < size.height(); ++y) {
    // Rows are copied one at a time because both sides may pad them: QImage aligns rows to four
    // bytes, so 30 pixels take 92 bytes, not 90, and libheif reports its own stride.
    memcpy(plane + y * stride, source.constScanLine(y), size_t(size.width()) * 3);
  }
  heif_image_handle* handle = nullptr;
  std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(
      heif_encoding_options_alloc(), &heif_encoding_options_free);
  // The turn is recorded in the container and the pixels are encoded as they are, so a 64 by 48
  // picture stays stored at that size.
  options->image_orientation = static_cast<heif_orientation>(containerOrientation);
  if (heif_context_encode_image(context.get(), image.get(), encoder, options.get(), &handle).code !=
      heif_error_Ok) {
    return false;
  }
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handleOwner(
      handle, &heif_image_handle_release);
  if (hasExif(exif)) {
    // EXIF is attached to the encoded image's handle, so this has to follow the encoding and
    // precede the write to disk.
    const QByteArray block = encodeExif(exif);
    if (heif_context_add_exif_metadata(context.get(), handle, block.constData(), int(block.size()))
            .code != heif_error_Ok) {
      return false;
    }
  }
  return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code ==
         heif_error_Ok;
}

bool runFfmpeg(const QStringList& arguments) {
  // -y replaces an existing file instead of asking, and -nostdin stops ffmpeg from reading the
  // terminal of the test run.
  return run("ffmpeg", QStringList{"-y", "-loglevel", "error", "-nostdin"} + arguments);
}

// At 20 frames a second, 1.5 seconds is exactly 30 frames. Extra options follow the defaults and
// precede the output path, so they can override the codec.
bool writeClip(const QString& path, QSize size, double seconds, const QStringList& extra) {
  const QString source = QString("testsrc=size=%1x%2:rate=20").arg(size.width()).arg(size.height());
  return runFfmpeg(
      QStringList{"-f", "lavfi", "-i", source, "-t", QString::number(seconds), "-c:v", "mpeg4"} +
      extra + QStringList{path});
}

bool writeRotatedCopy(const QString& source, const QString& path, int degrees) {
  // Stream copy keeps the picture as stored and records the turn in the track header.
  return runFfmpeg(
      {"-i", source, "-c", "copy", "-metadata:s:v:0", QString("rotate=%1").arg(degrees), path});
}

// An empty array gives an empty file and counts as success. The file is closed on return.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty, so callers can't tell the two apart.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace vellora::testing::probe
