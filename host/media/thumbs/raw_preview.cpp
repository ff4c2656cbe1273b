#include "host/media/probe/exiv2_io.h"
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
void initialiseExivOnce() {
  static std::once_flag once;
  static std::mutex xmpMutex;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(&lockXmp, &xmpMutex);
  });
}

// The raw file's bytes for exiv2, with a deadline: once it has passed, every read fails, so a
// parser looping over its input stops. (The TIFF-based readers parse a block of memory and end
// with it.)
class DeadlineMemIo : public Exiv2::MemIo {
 public:
  DeadlineMemIo(QByteArrayView bytes, QDeadlineTimer deadline)
      : Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                     static_cast<long>(bytes.size())),
        deadline_(deadline) {}

  Exiv2::DataBuf read(long count) override {
    if (expired()) throw Exiv2::Error(Exiv2::kerInputDataReadFailed);
    return Exiv2::MemIo::read(count);
  }
  long read(Exiv2::byte* buffer, long count) override {
    return expired() ? 0 : Exiv2::MemIo::read(buffer, count);
  }
  int getb() override { return expired() ? EOF : Exiv2::MemIo::getb(); }
  int error() const override { return expired_ ? 1 : Exiv2::MemIo::error(); }

 private:
  bool expired() {
    if (!expired_ && deadline_.hasExpired()) expired_ = true;
    return expired_;
  }

  QDeadlineTimer deadline_;
  bool expired_ = false;
};

}  // namespace

bool isCameraRawName(const QString& path) {
  static const QSet<QString> extensions{
      "3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "iiq", "k25", "kdc", "mef", "mos",
      "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

QImage decodeRawPreview(QByteArrayView raw, qint64 maxSide, QDeadlineTimer deadline) {
  if (raw.isEmpty() || maxSide < 1) return {};
  initialiseExivOnce();
  try {
    // From memory: exiv2 would otherwise map the file, and a file cut short while mapped
    // ends the process.
    auto image =
        Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new DeadlineMemIo(raw, deadline)));
    // A raw file named so but holding a video header must not reach exiv2's video readers.
    if (!image.get() || !media::isStillImageType(image->imageType())) return {};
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
      if (deadline.hasExpired()) return {};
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
