/*
 * Checks a list of file paths from a channel call and puts them on the system clipboard in two
 * formats. The clipboard data is built only after the whole list has passed, so one bad entry
 * leaves the clipboard as it was.
 */
#include "host/plugins/pasteboard_plugin.h"

#include "host/plugins/plugins.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QVariantList>

namespace vellora::host::plugins {

QMimeData* filesMimeData(const QStringList& paths) {
  auto* data = new QMimeData();
  QList<QUrl> urls;
  QByteArray copied("copy");
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(path);
    urls.append(url);
    copied += '\n' + url.toEncoded();
  }
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
  return data;
}

void handlePasteboardCall(const engine::MethodCall& call, const engine::MethodResult& result) {
  if (call.method != QLatin1String("writeFiles")) {
    result.notImplemented();
    return;
  }
  if (call.arguments.typeId() != QMetaType::QVariantList) {
    result.error(QStringLiteral("args"));
    return;
  }
  QStringList paths;
  for (const QVariant& entry : call.arguments.toList()) {
    if (entry.typeId() != QMetaType::QString || entry.toString().isEmpty()) {
      result.error(QStringLiteral("args"));
      return;
    }
    paths.append(entry.toString());
  }
  if (paths.isEmpty()) {
    result.error(QStringLiteral("args"));
    return;
  }
  // The clipboard takes ownership of the data, so nothing is deleted here.
  QGuiApplication::clipboard()->setMimeData(filesMimeData(paths), QClipboard::Clipboard);
  result.success();
}

void registerPasteboard(engine::PluginRegistrar* registrar) {
  registrar->messenger()->setHandler(
      QStringLiteral("pasteboard"),
      [](const engine::MethodCall& call, engine::MethodResult result) {
        handlePasteboardCall(call, result);
      });
}

}  // namespace vellora::host::plugins
