// Fuzz target over the media decoders: one input is one file in a user's folder, handed to the
// probe, the thumbnails (256 and 512) and the pixels, the three jobs the media channel runs on
// a path. The first byte picks the file's extension, since the extension chooses the decoders;
// the rest is the file. Besides crashes, hangs and memory spikes, a reply that breaks its
// header's promise (a list with holes, pixel bytes that do not match the size) is a finding.
#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/thumbnails.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

namespace media = vellora::host::media;
namespace thumbs = vellora::host::thumbs;

// One of each family the decoders tell apart by name: JPEG, HEIF, Qt's readers, TIFF-based
// camera raw, and the two video containers.
constexpr std::array<const char*, 9> kExtensions{"jpg", "heic", "png", "tif", "dng",
                                                 "nef", "webp", "mp4", "mov"};

constexpr qint64 kMaxPixel = 512;

QTemporaryDir* folder = nullptr;

// A broken promise is reported like a crash, with the input kept as its reproducer.
void require(bool condition) {
  if (!condition) std::abort();
}

void checkThumbnails(const std::optional<QList<QByteArray>>& jpegs) {
  if (!jpegs) return;
  require(jpegs->size() == 2);
  for (const QByteArray& bytes : *jpegs) require(bytes.startsWith("\xFF\xD8"));
}

void checkPixels(const std::optional<QVariantMap>& map) {
  if (!map) return;
  const qint64 width = map->value("width").toLongLong();
  const qint64 height = map->value("height").toLongLong();
  require(width >= 1 && height >= 1 && width <= kMaxPixel && height <= kMaxPixel);
  require(map->value("bytes").toByteArray().size() == width * height * 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The image readers Qt loads as plug-ins need the application object, as in the host.
  static std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(*argc, *argv);
  // Each process (libFuzzer's fork mode starts several) writes its inputs in its own folder.
  static QTemporaryDir dir(QDir::tempPath() + "/vellora-media-fuzz-XXXXXX");
  if (!dir.isValid()) std::abort();
  folder = &dir;
  media::initialiseProbeLibraries();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QString extension = QString::fromLatin1(kExtensions[data[0] % kExtensions.size()]);
  const QString path = folder->filePath("input." + extension);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    const auto length = static_cast<qint64>(size - 1);
    if (file.write(reinterpret_cast<const char*>(data + 1), length) != length) std::abort();
  }

  const bool video = media::videoExtensions().contains(extension);
  (void)media::probe(path);
  checkThumbnails(thumbs::thumbnails(path, {256, 512}, video));
  checkPixels(thumbs::pixels(path, kMaxPixel));

  QFile::remove(path);
  return 0;
}
