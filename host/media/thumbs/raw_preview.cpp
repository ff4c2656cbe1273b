#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/picture.h"

#include <exiv2/exiv2.hpp>

#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace vellora::host::thumbs {

namespace {

void lockXmp(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  if (lock) {
    mutex->lock();
  } else {
    mutex->unlock();
  }
}

// The XMP toolkit inside exiv2 is not thread-safe unless it is given a lock before first
// use; its warnings are silenced because the host writes no log.
void initialiseOnce() {
  static std::once_flag once;
  static std::mutex xmpMutex;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(&lockXmp, &xmpMutex);
  });
}

}  // namespace

bool isCameraRawName(const QString& path) {
  static const QSet<QString> extensions{
      "3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "iiq", "k25", "kdc", "mef", "mos",
      "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

QImage decodeRawPreview(QByteArrayView raw, qint64 maxSide) {
  if (raw.isEmpty() || maxSide < 1) return {};
  initialiseOnce();
  try {
    // From memory: exiv2 would otherwise map the file, and a file cut short while mapped
    // ends the process.
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(raw.data()),
                                           static_cast<long>(raw.size()));
    if (!image.get()) return {};
    image->readMetadata();
    const Exiv2::PreviewManager previews(*image);
    const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
    // Largest first: the camera's full-size preview when there is one.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->mimeType_ != "image/jpeg") continue;
      const Exiv2::PreviewImage preview = previews.getPreviewImage(*it);
      int orientation = 1;
      const Exiv2::ExifData& exif = image->exifData();
      const auto tag = Exiv2::orientation(exif);
      if (tag != exif.end() && tag->count() > 0) {
        const long value = tag->toLong();
        if (value >= 1 && value <= 8) orientation = static_cast<int>(value);
      }
      QImage picture =
          decodeJpeg(QByteArrayView(reinterpret_cast<const char*>(preview.pData()), preview.size()),
                     maxSide, orientation);
      if (!picture.isNull()) return picture;
    }
  } catch (...) {
    // A malformed raw file is no picture.
  }
  return {};
}

}  // namespace vellora::host::thumbs
