/*
 * Puts file paths on the system clipboard in two formats, and turns an exception from the writer
 * into a logged false. FileClipboard calls whichever writer it was given.
 */
#include "app/views/actions/file_clipboard.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <exception>

namespace vellora::views {

QMimeData* filesMimeData(const QStringList& paths) {
  QList<QUrl> urls;
  urls.reserve(paths.size());
  QByteArray gnome("copy");
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(path);
    urls << url;
    gnome += '\n' + url.toEncoded();
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  return data;
}

bool writeFilesToSystemPasteboard(const QStringList& paths) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  // The clipboard takes ownership of the data.
  clipboard->setMimeData(filesMimeData(paths));
  return true;
}

bool FileClipboard::copyFiles(const QStringList& paths) {
  if (paths.isEmpty()) return false;
  try {
    return writer_(paths);
  } catch (...) {
    core::logLine(u"copiar", QStringLiteral("o sistema recusou os arquivos: ") +
                                 core::errorTypeName(std::current_exception()));
  }
  return false;
}

}  // namespace vellora::views
