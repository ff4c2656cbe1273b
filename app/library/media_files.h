#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Which file names the library takes as pictures and videos, and what it knows from a name
// alone: the extension, the MIME type, the folder part, and the file a cloud-drive
// placeholder stands for. Pure functions of text; any thread.

namespace vellora::library {

// The text after the last "." of the path, lower-cased; empty when that "." is the first
// character of the name (a hidden file), the last character, or lies in a folder name.
QString lowerCaseExtension(QStringView path);

// The part after the last "/" (the whole text when there is none).
QString baseName(QStringView path);
// The part before the last "/" (empty when there is none).
QString parentDir(QStringView path);

// By extension: 21 still formats (common, modern and camera raw) and 9 video containers.
bool isImageFile(QStringView path);
bool isVideoFile(QStringView path);
bool isSupportedMediaFile(QStringView path);  // either of the two

// A name that does not begin with "." and is a supported picture or video.
bool isMediaFileName(QStringView name);

// A cloud drive keeps a file that is not downloaded as a hidden file ".<name>.icloud". For
// such a name whose inner name is a media name, that inner name; otherwise none.
std::optional<QString> placeholderTarget(QStringView name);

// The MIME type of a name by its extension; none for a name that is not media.
std::optional<QString> mimeTypeFor(QStringView name);

}  // namespace vellora::library
