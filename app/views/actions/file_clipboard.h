#pragma once

#include <QStringList>

#include <functional>

class QMimeData;

namespace vellora::views {

// The clipboard contents of a copy of files: each path as a file URL (QUrl::fromLocalFile,
// so spaces, "#" and "%" are encoded) in "text/uri-list", and the same URLs after "copy" in
// "x-special/gnome-copied-files", which the GNOME family of file managers pastes from. The
// caller owns the result.
QMimeData* filesMimeData(const QStringList& paths);

// Puts the files on the system clipboard; true when it took them. UI thread only.
bool writeFilesToSystemPasteboard(const QStringList& paths);

// Copies files to the system clipboard for pasting in the file manager. UI thread only.
class FileClipboard {
 public:
  using Writer = std::function<bool(const QStringList& paths)>;
  explicit FileClipboard(Writer writer = writeFilesToSystemPasteboard)
      : writer_(std::move(writer)) {}

  // False for no paths, and when the clipboard refused them (a failure is logged).
  bool copyFiles(const QStringList& paths);

 private:
  Writer writer_;
};

}  // namespace vellora::views
