/*
 * Reads and writes this computer's settings as texts in the preference store. Reads go through
 * readText, which logs a store error and rethrows it as ReadFailed; each reader turns that into
 * its default or none, then checks the text it got. Tile size is saved through write, which ends
 * normally even when the store throws, while the two integer setters call the store directly and
 * pass its errors on.
 */
#include "app/shell/desktop_preferences.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace vellora::shell {
namespace {

void logFailure(const QString& what, const std::exception_ptr& error) {
  core::logLine(u"preferências", what + core::errorTypeName(error));
}

// A decimal integer that is one of `accepted`, else `fallback`.
int acceptedInteger(const std::optional<QString>& text, std::initializer_list<int> accepted,
                    int fallback) {
  // A missing value becomes an empty text, which fails to parse and so gives the fallback. With 1,
  // 5, 15 and 30 accepted, " 15 " gives 15, while "7" parses but is not listed and gives the
  // fallback.
  bool ok = false;
  const int value = text.value_or(QString()).trimmed().toInt(&ok, 10);
  if (!ok) return fallback;
  return std::find(accepted.begin(), accepted.end(), value) != accepted.end() ? value : fallback;
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.
// Reads catch everything their store throws: a reader never fails its caller.

QCoro::Task<std::optional<QString>> DesktopPreferences::readText(QString key, QString failure) {
  std::exception_ptr error;
  std::optional<QString> text;
  try {
    auto read = store_.getString(key);
    text = co_await std::move(read);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    logFailure(failure, error);
    // The store's own error stops here, so readers need to catch only this one type.
    throw ReadFailed();
  }
  co_return text;
}

QCoro::Task<> DesktopPreferences::write(QString key, QString text) {
  std::exception_ptr error;
  try {
    auto written = store_.setString(key, text);
    co_await std::move(written);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) logFailure(u"falha ao gravar uma preferência do computador: "_s, error);
}

QCoro::Task<int> DesktopPreferences::readZoomStep() {
  std::optional<QString> text;
  try {
    auto read = readText(kTileSize, u"falha ao ler o tamanho das miniaturas: "_s);
    text = co_await std::move(read);
  } catch (const ReadFailed&) {
    co_return kDefaultZoomStep;
  }
  bool ok = false;
  const double edge = text.value_or(QString()).trimmed().toDouble(&ok);
  if (!ok) co_return kDefaultZoomStep;
  // Exact comparison of doubles works because the edges are whole numbers: "176.0" parses to 176
  // and gives step 2, while "176.5" matches no edge and gives the default.
  for (int step = 0; step < 5; ++step) {
    if (kTileEdges[step] == edge) co_return step;
  }
  co_return kDefaultZoomStep;
}

QCoro::Task<> DesktopPreferences::setTileSize(int step) {
  // The clamp keeps the index inside the five edges: step 7 becomes 4 and stores "320.0".
  const double edge = kTileEdges[std::clamp(step, 0, 4)];
  auto written = write(kTileSize, QString::number(edge, 'f', 1));
  co_await std::move(written);
}

QCoro::Task<std::optional<QString>> DesktopPreferences::section() {
  try {
    auto read = readText(kSection, u"falha ao ler a seção: "_s);
    co_return co_await std::move(read);
  } catch (const ReadFailed&) {
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DesktopPreferences::downloadFolderId() {
  std::optional<QString> text;
  try {
    auto read = readText(kDownloadFolder, u"falha ao ler a pasta do Baixar: "_s);
    text = co_await std::move(read);
  } catch (const ReadFailed&) {
  }
  // An empty text counts as no folder, whereas section() hands an empty text back unchanged.
  if (!text || text->isEmpty()) co_return std::nullopt;
  co_return text;
}

QCoro::Task<int> DesktopPreferences::thumbnailCacheLimitMb() {
  std::optional<QString> text;
  try {
    auto read = readText(kThumbsCacheLimitMb, u"falha ao ler o limite do cache: "_s);
    text = co_await std::move(read);
  } catch (const ReadFailed&) {
  }
  co_return acceptedInteger(text, {500, 1000, 2000, 5000, 10000}, kDefaultThumbnailCacheLimitMb);
}

QCoro::Task<> DesktopPreferences::setThumbnailCacheLimitMb(int megabytes) {
  // The number is stored unchecked; 750 would be saved, but the next read would answer 2000.
  auto written = store_.setString(kThumbsCacheLimitMb, QString::number(megabytes));
  co_await std::move(written);
}

QCoro::Task<int> DesktopPreferences::hiddenLockMinutes() {
  std::optional<QString> text;
  try {
    auto read = readText(kHiddenLockMinutes, u"falha ao ler o prazo dos Ocultos: "_s);
    text = co_await std::move(read);
  } catch (const ReadFailed&) {
  }
  // A failed read leaves the text unset, so it ends in the same default as a missing key.
  co_return acceptedInteger(text, {1, 5, 15, 30}, kDefaultHiddenLockMinutes);
}

QCoro::Task<> DesktopPreferences::setHiddenLockMinutes(int minutes) {
  auto written = store_.setString(kHiddenLockMinutes, QString::number(minutes));
  co_await std::move(written);
}

}  // namespace vellora::shell
