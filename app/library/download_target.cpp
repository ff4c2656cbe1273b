/*
 * Turns a wanted name into a finished file in steps that build on each other: clean the name,
 * claim a free one by creating an empty file, fill that file, then set its times. The copy opens
 * its target without creating it, so the claim has to come first; the times come last because
 * writing changes them. Claiming reports failure as an empty optional, while copying and setting
 * times throw DownloadWriteError.
 */
#include "app/library/download_target.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vellora::library {
namespace {

constexpr int kMaxDownloadCandidates = 9999;

QString downloadLastSegment(const QString& name) {
  // Whichever separator comes last wins: in "a/b\c.txt" they sit at 1 and 3, so "c.txt" is left.
  // With neither, both searches give -1 and the name stays whole.
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  return cut < 0 ? name : name.mid(cut + 1);
}

[[noreturn]] void throwDownloadWrite(int error) {
  throw DownloadWriteError(std::strerror(error));
}

// Closes a descriptor on every way out.
class DownloadFd {
 public:
  explicit DownloadFd(int fd) : fd_(fd) {}
  ~DownloadFd() {
    // -1 stands for a failed open as well as for a descriptor release() has already closed, so no
    // descriptor is closed twice.
    if (fd_ >= 0) ::close(fd_);
  }
  DownloadFd(const DownloadFd&) = delete;
  DownloadFd& operator=(const DownloadFd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports a failed close (a delayed write error).
  int release() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

 private:
  int fd_;
};

void copyDownloadByWrites(int from, int to) {
  std::array<char, 1 << 20> buffer;
  for (;;) {
    const ssize_t read = ::read(from, buffer.data(), buffer.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) throwDownloadWrite(errno);
    if (read == 0) return;
    // write() may take fewer bytes than offered: if 1000 were read and 600 written, the next round
    // offers the remaining 400 from offset 600.
    for (ssize_t done = 0; done < read;) {
      const ssize_t written = ::write(to, buffer.data() + done, std::size_t(read - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throwDownloadWrite(errno);
      done += written;
    }
  }
}

}  // namespace

QString safeDownloadName(const QString& name) {
  // Trimming follows the cut, so "docs/ .. " is seen as ".." and replaced.
  const QString last = downloadLastSegment(name).trimmed();
  if (last.isEmpty() || last == u"." || last == u"..") return QStringLiteral("Vellora");
  return last;
}

std::optional<QString> uniqueDownloadTarget(const QString& folder, const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // "a.tar.gz" gives "a.tar (2).gz"; ".profile" has its dot at 0, so it has no extension and gives
  // ".profile (2)".
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  for (int number = 1; number <= kMaxDownloadCandidates; ++number) {
    const QString candidate =
        number == 1 ? name : stem + QStringLiteral(" (%1)").arg(number) + extension;
    const QString path = folder + u'/' + candidate;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat seen {};
    // lstat looks at the link itself, so a symbolic link leading nowhere still counts as a taken
    // name.
    if (::lstat(encoded.constData(), &seen) == 0) continue;
    if (errno != ENOENT) return std::nullopt;
    // This create is what claims the name; the look above only skips names already in use. O_EXCL
    // makes the test and the creation one step.
    const int fd =
        ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Something took the name since the look: the next number.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

int openExistingForWrite(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

void copyIntoDownloadTarget(const QString& source, const QString& target) {
  DownloadFd from(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) throwDownloadWrite(errno);
  DownloadFd to(openExistingForWrite(target));
  if (to.get() < 0) throwDownloadWrite(errno);
  struct stat info {};
  // Asked of the open descriptor, so the file tested is the very one truncated below, and anything
  // but a regular file is refused before it is changed.
  if (::fstat(to.get(), &info) != 0) throwDownloadWrite(errno);
  if (!S_ISREG(info.st_mode)) throwDownloadWrite(EINVAL);
  if (::ftruncate(to.get(), 0) != 0) throwDownloadWrite(errno);
  bool byKernel = true;
  for (;;) {
    // Null offsets make the kernel use and advance both descriptors' own positions, which lets the
    // fallback below carry on without repeating or skipping bytes. Each call moves at most 1 GiB;
    // 0 means the source is at its end.
    const ssize_t copied =
        ::copy_file_range(from.get(), nullptr, to.get(), nullptr, std::size_t(1) << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) break;
    if (errno == EINTR) continue;
    // Older kernels and some file systems: plain reads and writes from where it stopped.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      byKernel = false;
      break;
    }
    throwDownloadWrite(errno);
  }
  if (!byKernel) copyDownloadByWrites(from.get(), to.get());
  if (const int error = to.release(); error != 0) throwDownloadWrite(error);
}

void setDownloadFileTime(const QString& path, qint64 epochMs) {
  struct timespec times[2];
  // Division rounds toward zero, so times before 1970 leave a negative remainder, which utimensat
  // does not accept: -1500 ms gives -1 s and -500,000,000 ns, corrected to -2 s and +500,000,000
  // ns.
  times[0].tv_sec = time_t(epochMs / 1000);
  times[0].tv_nsec = long(epochMs % 1000) * 1'000'000L;
  if (times[0].tv_nsec < 0) {
    times[0].tv_sec -= 1;
    times[0].tv_nsec += 1'000'000'000L;
  }
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throwDownloadWrite(errno);
  }
}

}  // namespace vellora::library
