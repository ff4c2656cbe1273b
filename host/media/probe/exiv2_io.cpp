/*
 * Serves exiv2's reads from a ProbeFile through one 64 KiB buffer, and hands readers that want a
 * block of memory a private read-only copy. Single bytes and small reads come from the buffer,
 * which is refilled when the position lies outside it; large reads go straight to the file. End
 * and error are separate flags: a successful seek clears the first, only open() clears the second.
 */
#include "host/media/probe/exiv2_io.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <sys/mman.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vellora::host::media {

bool isStillImageType(int type) {
  switch (type) {
    case Exiv2::ImageType::jpeg:
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::crw:
    case Exiv2::ImageType::tiff:  // also DNG, NEF, PEF, ARW, SR2, SRW
    case Exiv2::ImageType::mrw:
    case Exiv2::ImageType::png:
    case Exiv2::ImageType::raf:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::gif:
    case Exiv2::ImageType::psd:
    case Exiv2::ImageType::tga:
    case Exiv2::ImageType::bmp:
    case Exiv2::ImageType::jp2:
    case Exiv2::ImageType::rw2:
    case Exiv2::ImageType::pgf:
    case Exiv2::ImageType::bmff:  // CR3, and HEIF or AVIF that libheif does not take
    case Exiv2::ImageType::webp:  // its own reader, not the RIFF video one
      return true;
    default:
      return false;
  }
}

Exiv2ProbeIo::Exiv2ProbeIo(ProbeFile& file) : file_(file) {}

Exiv2ProbeIo::~Exiv2ProbeIo() {
  munmap();
}

// Rewinds and clears both flags; the buffer is kept, as its offsets refer to the same file.
int Exiv2ProbeIo::open() {
  position_ = 0;
  eof_ = false;
  error_ = false;
  return 0;
}

// Drops only the copy: the ProbeFile is left alone and reads go on working.
int Exiv2ProbeIo::close() {
  return munmap();
}

long Exiv2ProbeIo::write(const Exiv2::byte*, long) {
  return 0;
}
long Exiv2ProbeIo::write(Exiv2::BasicIo&) {
  return 0;
}
int Exiv2ProbeIo::putb(Exiv2::byte) {
  return EOF;
}

void Exiv2ProbeIo::transfer(Exiv2::BasicIo&) {
  throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "Exiv2ProbeIo::transfer");
}

// False means either the end of the file or a failure; only a failure sets error_, which is how
// read() tells them apart.
bool Exiv2ProbeIo::fill(std::int64_t at) {
  const std::int64_t got = file_.readAt(at, buffer_.data(), buffer_.size());
  if (got < 0) {
    error_ = true;
    bufferStart_ = bufferEnd_ = 0;
    return false;
  }
  bufferStart_ = at;
  bufferEnd_ = at + got;
  return got > 0;
}

Exiv2::DataBuf Exiv2ProbeIo::read(long count) {
  // A length field of a broken file must not become a huge allocation.
  if (count < 0 || static_cast<std::uint64_t>(count) > size()) {
    throw Exiv2::Error(Exiv2::kerInvalidMalloc);
  }
  Exiv2::DataBuf buffer(count);
  const long got = read(buffer.pData_, count);
  if (got < 0) throw Exiv2::Error(Exiv2::kerInputDataReadFailed);
  // A short read shrinks the reported size, so the unread tail is not taken for data.
  buffer.size_ = got;
  return buffer;
}

long Exiv2ProbeIo::read(Exiv2::byte* out, long count) {
  if (count <= 0) return 0;
  // Reads served from the buffer check the deadline too: a parser looping over a few buffered
  // bytes would otherwise never see it.
  if (file_.expired()) {
    error_ = true;
    return 0;
  }
  long done = 0;
  // Each turn copies from the buffer, refills it or reads directly. With bytes 0 to 65535
  // buffered, 1000 bytes from 65000 take 536 from the buffer, then a refill at 65536 gives the
  // other 464.
  while (done < count) {
    if (position_ >= file_.size()) {
      eof_ = true;
      break;
    }
    if (position_ >= bufferStart_ && position_ < bufferEnd_) {
      const long take =
          static_cast<long>(std::min<std::int64_t>(count - done, bufferEnd_ - position_));
      std::memcpy(out + done, buffer_.data() + (position_ - bufferStart_), take);
      done += take;
      position_ += take;
      continue;
    }
    const long rest = count - done;
    if (static_cast<std::size_t>(rest) >= buffer_.size()) {
      // Large reads skip the buffer.
      const std::int64_t got = file_.readAt(position_, out + done, static_cast<std::size_t>(rest));
      if (got < 0) {
        error_ = true;
        break;
      }
      done += static_cast<long>(got);
      position_ += got;
      if (got < rest) eof_ = true;
      break;
    }
    if (!fill(position_)) {
      if (!error_) eof_ = true;
      break;
    }
  }
  return done;
}

int Exiv2ProbeIo::getb() {
  if (file_.expired()) {
    error_ = true;
    return EOF;
  }
  if (position_ >= bufferStart_ && position_ < bufferEnd_) {
    return buffer_[static_cast<std::size_t>(position_++ - bufferStart_)];
  }
  Exiv2::byte value = 0;
  return read(&value, 1) == 1 ? value : EOF;
}

// On failure the position stays as it was. In a 100-byte file, -10 from the end gives 90 and 0
// gives 100, which is allowed; +1 gives 101, sets eof_ and returns 1.
int Exiv2ProbeIo::seek(long offset, Position from) {
  std::int64_t target = offset;
  if (from == cur) target += position_;
  if (from == end) target += file_.size();
  // Like exiv2's own memory source: no position before the start or past the end.
  if (target < 0) return 1;
  if (target > file_.size()) {
    eof_ = true;
    return 1;
  }
  position_ = target;
  eof_ = false;
  return 0;
}

// Bytes land at the same offset in the copy as in the file. On false the copy is only partly
// filled and has to be dropped.
bool Exiv2ProbeIo::copyRange(std::int64_t from, std::int64_t to) {
  auto* out = static_cast<char*>(copy_);
  while (from < to) {
    const std::int64_t got = file_.readAt(
        from, out + from,
        static_cast<std::size_t>(std::min<std::int64_t>(to - from, std::int64_t{4} * 1024 * 1024)));
    // Cut short since it was opened: zeros in place of the lost part would read as values.
    if (got <= 0) return false;
    from += got;
  }
  return true;
}

Exiv2::byte* Exiv2ProbeIo::mmap(bool writeable) {
  if (writeable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "Exiv2ProbeIo::mmap");
  if (copy_ != nullptr) return static_cast<Exiv2::byte*>(copy_);
  const std::int64_t size = file_.size();
  if (file_.expired() || size <= 0 || size > kMaxCopiedFileBytes) {
    throw Exiv2::Error(Exiv2::kerCallFailed, path(), "mmap");
  }
  // Anonymous pages read as zeros and take memory only once written.
  void* copy = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (copy == MAP_FAILED) throw Exiv2::Error(Exiv2::kerCallFailed, path(), "mmap");
  // Set before copying, as copyRange() writes through copy_ and munmap() needs both fields to free
  // the block on failure.
  copy_ = copy;
  copySize_ = static_cast<std::size_t>(size);
  const bool whole = size <= kWholeCopyBytes;
  // For a 100 MiB file this reads 0 to 4 MiB and 98 to 100 MiB. Files split this way exceed 8 MiB,
  // so the two ranges never overlap.
  const bool copied = whole
                          ? copyRange(0, size)
                          : copyRange(0, kHeadCopyBytes) && copyRange(size - kTailCopyBytes, size);
  // Write access is needed only for the copying; afterwards a write to the block faults.
  if (!copied || ::mprotect(copy_, copySize_, PROT_READ) != 0) {
    munmap();
    throw Exiv2::Error(Exiv2::kerCallFailed, path(), "mmap");
  }
  return static_cast<Exiv2::byte*>(copy_);
}

// Does nothing without a copy, so close(), the destructor and a failed mmap() can each call it.
// Pointers from mmap() are invalid afterwards.
int Exiv2ProbeIo::munmap() {
  if (copy_ == nullptr) return 0;
  const int result = ::munmap(copy_, copySize_);
  copy_ = nullptr;
  copySize_ = 0;
  return result;
}

long Exiv2ProbeIo::tell() const {
  return static_cast<long>(position_);
}
size_t Exiv2ProbeIo::size() const {
  return static_cast<size_t>(file_.size());
}
// Stays true after close(), which leaves the file readable.
bool Exiv2ProbeIo::isopen() const {
  return true;
}
int Exiv2ProbeIo::error() const {
  return error_ ? 1 : 0;
}
bool Exiv2ProbeIo::eof() const {
  return eof_;
}
std::string Exiv2ProbeIo::path() const {
  return file_.path().toStdString();
}

}  // namespace vellora::host::media
