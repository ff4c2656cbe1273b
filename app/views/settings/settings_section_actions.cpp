/*
 * Runs the asynchronous steps behind three parts of the settings and publishes their results
 * through value notifiers. A step that touches its object after an await first takes a weak
 * reference to alive_ and stops once that has expired. Standard exceptions from the cache and
 * backup calls end here, while DownloadFolderSetting lets those of its callbacks through to the
 * awaiting caller.
 */
#include "app/views/settings/settings_section_actions.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/views/settings/thumbnail_cache_settings.h"

namespace vellora::views {

namespace {

// Only the error's type name joins the text; its message is not logged.
void logSettings(const QString& what, const std::exception& e) {
  core::logLine(u"configurações", what + core::errorTypeName(e));
}

}  // namespace

QCoro::Task<> GallerySectionCache::readUsage() {
  const std::weak_ptr<bool> alive = alive_;
  std::optional<qint64> bytes;
  try {
    auto reading = cache_.usageBytes();
    bytes = co_await std::move(reading);
  } catch (const std::exception&) {
    bytes.reset();
  }
  // A read begun before a clearing may end during it; its number is dropped so that the usage
  // stays none. A failed read publishes none too.
  if (alive.expired() || clearing_.value()) co_return;
  usage_.set(bytes);
}

QCoro::Task<> GallerySectionCache::clearThumbnailCache() {
  if (clearing_.value()) co_return;
  clearing_.set(true);
  usage_.set(std::nullopt);
  const std::weak_ptr<bool> alive = alive_;
  bool cleared = true;
  try {
    auto clearingTask = cache_.clearThumbnails();
    co_await std::move(clearingTask);
  } catch (const std::exception& e) {
    cleared = false;
    logSettings(QStringLiteral("falha ao limpar o cache das miniaturas: "), e);
  }
  if (alive.expired()) co_return;
  // The flag falls before the read starts, because readUsage() drops its result while it is set.
  // The read also follows a failed clearing, as the usage was reset above, and the toast does not
  // wait for it.
  clearing_.set(false);
  auto reading = readUsage();
  if (toast_) toast_(cleared);
  co_await std::move(reading);
}

QCoro::Task<> BackupFoldersSection::loadFolders() {
  const std::weak_ptr<bool> alive = alive_;
  try {
    auto reading = backup_.readAccountBackupSettings();
    BackupSettings settings = co_await std::move(reading);
    if (alive.expired()) co_return;
    settings_.set(std::move(settings));
  } catch (const std::exception& e) {
    logSettings(QStringLiteral("as pastas do backup não foram lidas: "), e);
  }
}

void BackupFoldersSection::watchSettings() {
  if (watching_) {
    // A QCoro task starts when called, so the read goes on after its handle is dropped.
    auto loading = loadFolders();
    Q_UNUSED(loading);
    return;
  }
  watching_ = true;
  published_ = backup_.storedChanges().listen([this](const BackupSettings& published) {
    BackupSettings shown = settings_.value().value_or(BackupSettings{});
    // Only the excluded folders are taken over; the other fields stay as last read, or default
    // before the first read.
    shown.excludedFolders = published.excludedFolders;
    settings_.set(std::move(shown));
  });
  auto loading = loadFolders();
  Q_UNUSED(loading);
}

QCoro::Task<> BackupFoldersSection::changeFolderBackup(QString rootId, bool include) {
  const std::weak_ptr<bool> alive = alive_;
  BackupSettings shown = settings_.value().value_or(BackupSettings{});
  // The set holds the folders left out: from {a, b}, including a gives {b} and excluding c gives
  // {a, b, c}.
  shown.excludedFolders.remove(rootId);
  if (!include) shown.excludedFolders.insert(rootId);
  settings_.set(std::move(shown));
  try {
    auto storing = backup_.setFolderIncluded(rootId, include);
    co_await std::move(storing);
    co_return;
  } catch (const std::exception& e) {
    logSettings(QStringLiteral("a pasta não mudou no backup: "), e);
  }
  if (alive.expired()) co_return;
  // The stored settings replace the switch shown too early; if this read fails as well, the switch
  // stays as it is.
  auto reading = loadFolders();
  co_await std::move(reading);
}

QCoro::Task<> DownloadFolderSetting::reload() {
  const std::weak_ptr<bool> alive = alive_;
  auto reading = readFolder_();
  std::optional<QString> id = co_await std::move(reading);
  if (alive.expired()) co_return;
  folderId_.set(std::move(id));
}

QCoro::Task<> DownloadFolderSetting::change() {
  const std::weak_ptr<bool> alive = alive_;
  auto changing = changeAction_();
  co_await std::move(changing);
  if (alive.expired()) co_return;
  // The action does not tell whether a folder was chosen, so the id is read again either way; an
  // exception from the action skips this.
  auto reloading = reload();
  co_await std::move(reloading);
}

}  // namespace vellora::views
