#pragma once

// Where a file downloaded from the cloud lands in the download folder: a name that cannot
// leave the folder, and a new empty file made exclusively under it (never an existing file,
// never through a symbolic link). The file-system calls block: run them off the UI thread.

#include <QString>

#include <optional>
#include <stdexcept>

namespace vellora::library {

// The part after the last "/" or "\", trimmed; empty, "." and ".." become "Vellora".
QString safeDownloadName(const QString& name);

// `name`, else stem + " (2)" + extension, " (3)" … up to 9,999 (the extension is the part
// from the last "." unless that "." is the first character): the first candidate that does
// not exist and is created here, empty, with O_EXCL (mode 0644). A candidate that appears
// between the look and the create is passed over. None after 9,999 candidates or on any
// other file-system error.
std::optional<QString> uniqueDownloadTarget(const QString& folder, const QString& name);

// Opens an existing regular file for writing without following a symbolic link at its path
// and without creating it; the descriptor, or -1 with errno set.
int openExistingForWrite(const QString& path);

// A write into the download folder failed (its errno text, which names no path).
class DownloadWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the whole of `source` into the existing `target` (opened as above, truncated); the
// kernel copies where it can. Throws DownloadWriteError.
void copyIntoDownloadTarget(const QString& source, const QString& target);

// Sets the access and modification times of `path` to `epochMs`. Throws DownloadWriteError.
void setDownloadFileTime(const QString& path, qint64 epochMs);

}  // namespace vellora::library
