/*
 * Sends the host two kinds of request over method channels: the window appearance and a list of
 * files to copy. Each call builds its channel from the registry passed in, and the coroutine holds
 * that channel until the reply arrives. The appearance call drops the reply, while the file copy
 * reduces it to a bool.
 */
#include "app/library/host_bridges.h"

#include "app/core/log.h"

#include <QVariantList>

using namespace Qt::StringLiterals;

namespace vellora::library {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<> setHostAppearance(engine::ChannelRegistry* channels, kit::QfBrightness brightness) {
  const engine::MethodChannel channel(kAppearanceChannel, channels);
  const QString mode = brightness == kit::QfBrightness::dark ? u"dark"_s : u"light"_s;
  auto call = channel.invokeMethod(u"set"_s, mode);
  co_await std::move(call);  // the reply is not used; failures leave the window as it is
}

QCoro::Task<bool> writeFilesToPasteboard(engine::ChannelRegistry* channels, QStringList paths) {
  const engine::MethodChannel channel(kPasteboardChannel, channels);
  QVariantList list;
  for (const QString& path : paths) list.append(path);
  auto call = channel.invokeMethod(u"writeFiles"_s, list);
  const engine::MethodReply reply = co_await std::move(call);
  if (reply.isSuccess()) co_return true;
  // Kept for a reply that is neither success nor error; an error reply replaces it with its code,
  // followed by its message if it has one.
  QString detail = u"o canal não respondeu"_s;
  if (reply.isError()) {
    detail = reply.errorCode();
    if (reply.errorMessage()) detail += u' ' + *reply.errorMessage();
  }
  core::logLine(u"ações", u"falha ao copiar os arquivos: "_s + detail);
  co_return false;
}

QCoro::Task<bool> writeFilesToSystemPasteboard(engine::ChannelRegistry* channels,
                                               QStringList paths) {
  auto call = writeFilesToPasteboard(channels, std::move(paths));
  co_return co_await std::move(call);
}

}  // namespace vellora::library
