/*
 * Builds a short list of folder paths in order of preference and answers the first one that exists
 * on disk as a directory.
 */
#include "app/cloud/media/default_pictures_folder.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace vellora::cloud {

std::optional<QString> defaultPicturesFolder() {
  QStringList candidates{qEnvironmentVariable("XDG_PICTURES_DIR"),
                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)};
  const QString home = qEnvironmentVariable("HOME");
  // With HOME unset, this entry would otherwise become "/Pictures" at the root.
  if (!home.isEmpty()) candidates << home + QStringLiteral("/Pictures");
  for (const QString& candidate : candidates) {
    if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) return candidate;
  }
  return std::nullopt;
}

}  // namespace vellora::cloud
