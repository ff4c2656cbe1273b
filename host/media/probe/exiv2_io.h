#pragma once

#include "host/media/probe/probe_file.h"

#include <exiv2/basicio.hpp>

#include <array>
#include <cstdint>

namespace vellora::host::media {

// Lets exiv2 read a ProbeFile: read-only, buffered (exiv2 reads JPEG markers byte by byte),
// and failing every read once the probe's deadline has passed, so a parser stuck in a loop of
// reads stops with an error. Writing is refused. `file` must outlive this object; one thread.
class Exiv2ProbeIo : public Exiv2::BasicIo {
 public:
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

  ProbeFile& file_;
  std::int64_t position_ = 0;
  bool eof_ = false;
  bool error_ = false;
  std::array<Exiv2::byte, 64 * 1024> buffer_{};
  std::int64_t bufferStart_ = 0;
  std::int64_t bufferEnd_ = 0;  // bufferStart_ == bufferEnd_: nothing buffered
  void* map_ = nullptr;
  std::size_t mapSize_ = 0;
};

}  // namespace vellora::host::media
