/*
 * Answers two questions about a path with blocking system calls: is it a folder, and does it list
 * any entry. The second is asked only after the first succeeds.
 */
#include "app/library/folder_look.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace vellora::library {

FolderLook lookAtFolder(const QString& path) {
  FolderLook look;
  const QByteArray encoded = QFile::encodeName(path);
  struct stat info {};
  look.isFolder =
      !path.isEmpty() && ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode);
  if (!look.isFolder) return look;
  DIR* dir = ::opendir(encoded.constData());
  // Leaves listsEmpty unset, so a folder that cannot be opened is not mistaken for an empty one.
  if (!dir) return look;
  bool empty = true;
  // "." and ".." are not content. The first other entry settles the answer, so a large folder is
  // not read to its end.
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  look.listsEmpty = empty;
  return look;
}

}  // namespace vellora::library
