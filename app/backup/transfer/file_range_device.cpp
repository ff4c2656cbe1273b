/*
 * Presents one slice of a file as a device of its own, with position 0 at offset_. The constructor
 * opens the base device only if the file holds the whole range; seek() and readData() then keep
 * the file and the device position in step.
 */
#include "app/backup/transfer/file_range_device.h"

#include <algorithm>

namespace vellora::backup {

FileRangeDevice::FileRangeDevice(const QString& path, qint64 offset, qint64 length,
                                 UploadByteCounter* counter)
    : file_(path), offset_(offset), length_(length), counter_(counter) {
  if (offset < 0 || length < 0 || !file_.open(QIODevice::ReadOnly) ||
      file_.size() < offset + length || !file_.seek(offset)) {
    failed_ = true;
    return;
  }
  QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool FileRangeDevice::seek(qint64 pos) {
  if (pos < 0 || pos > length_ || !file_.seek(offset_ + pos)) return false;
  return QIODevice::seek(pos);
}

qint64 FileRangeDevice::readData(char* data, qint64 maxSize) {
  // Cut at the end of the range: with length 100 and position 90, a request for 64 reads 10.
  const qint64 wanted = std::min(maxSize, length_ - pos());
  if (wanted <= 0) return 0;
  const qint64 got = file_.read(data, wanted);
  // The range was checked when opening: ending early means the file shrank under us.
  if (got <= 0) {
    failed_ = true;
    return -1;
  }
  if (counter_ != nullptr) counter_->add(got);
  return got;
}

}  // namespace vellora::backup
