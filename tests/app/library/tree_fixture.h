#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <ctime>
#include <stdexcept>

namespace vellora::library::testing {

// A temporary folder tree to walk and scan.
class Tree {
 public:
  Tree() { dir_.setAutoRemove(true); }
  ~Tree() {
    // Let the removal in again wherever a test took permissions away.
    QDirIterator it(root(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ::chmod(QFile::encodeName(it.next()).constData(), 0755);
    ::chmod(QFile::encodeName(root()).constData(), 0755);
  }
  QString root() const { return dir_.path() + "/root"; }
  QString abs(const QString& rel) const { return rel.isEmpty() ? root() : root() + "/" + rel; }

  void mkdir(const QString& rel) const { QDir().mkpath(abs(rel)); }
  // A file of `bytes` (or `size` bytes of filler) with the modification time `mtime` seconds.
  void write(const QString& rel, const QByteArray& bytes, qint64 mtime = 1'600'000'000) const {
    QDir().mkpath(QFileInfo(abs(rel)).path());
    QFile f(abs(rel));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
      throw std::runtime_error("cannot write " + rel.toStdString());
    }
    f.close();
    setMtime(rel, mtime);
  }
  void setMtime(const QString& rel, qint64 secs, long nsec = 0) const {
    timespec times[2] = {{secs, nsec}, {secs, nsec}};
    ::utimensat(AT_FDCWD, QFile::encodeName(abs(rel)).constData(), times, AT_SYMLINK_NOFOLLOW);
  }
  void chmod(const QString& rel, int mode) const {
    ::chmod(QFile::encodeName(abs(rel)).constData(), mode);
  }

 private:
  QTemporaryDir dir_;
};

// Takes away, from the calling thread only, the powers that let root ignore file modes, so
// that a folder without read permission really is unreadable; gives them back at the end.
class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    ::syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    reduced[0].effective &= ~mask;
    ::syscall(SYS_capset, &header_, reduced);
  }
  ~WithoutFileOverride() { ::syscall(SYS_capset, &header_, saved_); }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
};

}  // namespace vellora::library::testing
