#pragma once

#include "host/media/probe/probe_file.h"

#include <exiv2/basicio.hpp>

#include <array>
#include <cstdint>

namespace vellora::host::media {

// True for the exiv2 image types that hold a still picture. Its video readers (QuickTime, RIFF,
// Matroska, ASF) and the metadata-only sidecars are never run on a picture's path: a few bytes
// of a video header sent them into minutes of work, gigabytes of memory or an abort().
bool isStillImageType(int exiv2ImageType);

// Lets exiv2 read a ProbeFile: read-only, buffered (exiv2 reads JPEG markers byte by byte),
// and failing every read, buffered or not, once the probe's deadline has passed, so a parser
// stuck in a loop of reads stops with an error. Writing is refused.
//
// The TIFF-based readers (TIFF, DNG and most camera raws) want the whole file as one block of
// memory. They get a private copy, never a mapping of the file itself: a mapped file that is
// cut short while it is read (a raw saved in place by an editor) kills the process with
// SIGBUS. Files up to kWholeCopyBytes are copied whole; of larger ones only the first
// kHeadCopyBytes and the last kTailCopyBytes, where writers put a TIFF's directories and
// their values, and the picture data between reads as zeros. `file` must outlive this
// object; one thread.
class Exiv2ProbeIo : public Exiv2::BasicIo {
 public:
  static constexpr std::int64_t kWholeCopyBytes = 8 * 1024 * 1024;
  static constexpr std::int64_t kHeadCopyBytes = 4 * 1024 * 1024;
  static constexpr std::int64_t kTailCopyBytes = 2 * 1024 * 1024;
  // Larger files are not laid out in memory at all (the copy reserves address space for the
  // whole file, though only the parts above take memory).
  static constexpr std::int64_t kMaxCopiedFileBytes = std::int64_t{2} * 1024 * 1024 * 1024;

  explicit Exiv2ProbeIo(ProbeFile& file);
  ~Exiv2ProbeIo() override;
  Exiv2ProbeIo(const Exiv2ProbeIo&) = delete;
  Exiv2ProbeIo& operator=(const Exiv2ProbeIo&) = delete;

  int open() override;
  int close() override;
  long write(const Exiv2::byte* data, long count) override;
  long write(Exiv2::BasicIo& source) override;
  int putb(Exiv2::byte data) override;
  Exiv2::DataBuf read(long count) override;
  long read(Exiv2::byte* buffer, long count) override;
  int getb() override;
  void transfer(Exiv2::BasicIo& source) override;
  int seek(long offset, Position from) override;
  Exiv2::byte* mmap(bool writeable = false) override;
  int munmap() override;
  long tell() const override;
  size_t size() const override;
  bool isopen() const override;
  int error() const override;
  bool eof() const override;
  std::string path() const override;

 private:
  bool fill(std::int64_t at);
  bool copyRange(std::int64_t from, std::int64_t to);

  ProbeFile& file_;
  std::int64_t position_ = 0;
  bool eof_ = false;
  bool error_ = false;
  std::array<Exiv2::byte, 64 * 1024> buffer_{};
  std::int64_t bufferStart_ = 0;
  std::int64_t bufferEnd_ = 0;  // bufferStart_ == bufferEnd_: nothing buffered
  void* copy_ = nullptr;        // the private copy handed out by mmap()
  std::size_t copySize_ = 0;
};

}  // namespace vellora::host::media
