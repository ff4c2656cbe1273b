/*
 * Keeps the backup's switches and markers as text in the preference store and turns them back into
 * typed values. Reading takes one snapshot of the preferences and decides from the stored owner
 * whether backup is on for the given account. Changes await their writes in sequence, and those
 * ending in publishFor read the settings back before publishing, so listeners get what is stored
 * and not what the caller passed in. The pause times, self-delete, intro and card markers are
 * written without a publication.
 */
#include "app/backup/settings/backup_settings_store.h"

#include "app/database/json_reader.h"
#include "app/kit/base/json_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace vellora::backup {
namespace {

const QString kBackupPrefEnabled = QStringLiteral("backup_enabled");
const QString kBackupPrefOwner = QStringLiteral("backup_owner");
const QString kBackupPrefVideos = QStringLiteral("backup_videos");
const QString kBackupPrefScreenshots = QStringLiteral("backup_screenshots");
const QString kBackupPrefExcludedFolders = QStringLiteral("backup_excluded_folders");
const QString kBackupPrefIcloudOnly = QStringLiteral("backup_icloud_only");
const QString kBackupPrefMobileData = QStringLiteral("backup_mobile_data");
const QString kBackupPrefChargingOnly = QStringLiteral("backup_charging_only");
const QString kBackupPrefEnabledAt = QStringLiteral("backup_enabled_at");
const QString kBackupPrefLastSent = QStringLiteral("backup_last_sent");
const QString kBackupPrefPausedUntil = QStringLiteral("backup_paused_until");
const QString kBackupPrefUserPaused = QStringLiteral("backup_user_paused");
const QString kBackupPrefDeletedElsewhere = QStringLiteral("backup_deleted_elsewhere");
const QString kBackupPrefSelfDelete = QStringLiteral("backup_self_delete");
const QString kBackupPrefCardDismissed = QStringLiteral("backup_card_dismissed");
const QString kBackupPrefIntroAnswered = QStringLiteral("backup_intro_answered");

QString backupFlagText(bool flag) {
  return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Only the exact text "true" is on. The absent value applies to a missing key alone, so a stored
// "1" reads as off even for videos, whose default is on.
bool backupStoredFlag(const QMap<QString, QString>& stored, const QString& key, bool absent) {
  const auto it = stored.constFind(key);
  return it == stored.constEnd() ? absent : *it == u"true";
}

// A missing key or JSON that is not an array gives an empty set, and elements that are not strings
// are skipped: ["a", 3, "a"] yields just "a". Text that does not parse throws out of read, and so
// out of save and publishFor too.
QSet<QString> backupExcludedFoldersOf(const QMap<QString, QString>& stored) {
  QSet<QString> folders;
  const auto it = stored.constFind(kBackupPrefExcludedFolders);
  if (it == stored.constEnd()) return folders;
  const kit::JsonValue json = database::parseJson(*it);
  if (const auto* array = std::get_if<kit::JsonArray>(&json.data())) {
    for (const kit::JsonValue& element : *array) {
      if (const auto* text = std::get_if<QString>(&element.data())) folders.insert(*text);
    }
  }
  return folders;
}

// Sorting gives the same text for the same set, since QSet iterates in no fixed order: b and a are
// written as ["a","b"].
QString backupSortedFoldersJson(const QSet<QString>& folders) {
  QStringList sorted(folders.begin(), folders.end());
  std::sort(sorted.begin(), sorted.end());
  kit::JsonArray array;
  for (const QString& id : sorted) array.emplace_back(id);
  return kit::encodeJson(array);
}

}  // namespace

BackupSettingsStore::BackupSettingsStore(shell::PreferenceStore& preferences,
                                         const core::Clock& clock)
    : preferences_(preferences), clock_(clock) {}

QCoro::Task<BackupSettings> BackupSettingsStore::read(std::optional<QString> accountId) {
  auto all = preferences_.readAll();
  const QMap<QString, QString> stored = co_await std::move(all);
  BackupSettings settings;
  settings.excludedFolders = backupExcludedFoldersOf(stored);
  // Three things must hold: the flag is on, an account is given, and it is the stored owner.
  // value() returns a default string for a missing key, so contains() keeps an absent owner from
  // matching an empty account id.
  settings.enabled = backupStoredFlag(stored, kBackupPrefEnabled, false) && accountId &&
                     stored.value(kBackupPrefOwner) == *accountId &&
                     stored.contains(kBackupPrefOwner);
  settings.videos = backupStoredFlag(stored, kBackupPrefVideos, true);
  settings.screenshots = backupStoredFlag(stored, kBackupPrefScreenshots, true);
  settings.icloudOnly = backupStoredFlag(stored, kBackupPrefIcloudOnly, false);
  settings.mobileData = backupStoredFlag(stored, kBackupPrefMobileData, false);
  settings.chargingOnly = backupStoredFlag(stored, kBackupPrefChargingOnly, false);
  co_return settings;
}

// The key is taken by value so that it lives in the coroutine frame; a reference could dangle once
// the caller returns, and the key is needed after the await for the error text.
QCoro::Task<std::optional<QDateTime>> BackupSettingsStore::readTime(QString key) {
  auto get = preferences_.getString(key);
  const std::optional<QString> text = co_await std::move(get);
  // Checked before the conversion because toLongLong also accepts surrounding spaces and a plus
  // sign. "-5" and "007" pass; "+5", " 5" and "1.5" read as no time.
  static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
  if (!text || !decimal.match(*text).hasMatch()) co_return std::nullopt;
  bool ok = false;
  const qint64 ms = text->toLongLong(&ok);
  if (!ok) co_return std::nullopt;  // more digits than 64 bits hold: not an integer we know
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  // A number that fits 64 bits but gives no valid QDateTime is raised to the caller, unlike
  // malformed text, which reads as absent.
  if (!time.isValid()) throw std::range_error("backup time out of range: " + key.toStdString());
  co_return time;
}

QCoro::Task<std::optional<QDateTime>> BackupSettingsStore::pausedUntil() {
  return readTime(kBackupPrefPausedUntil);
}

QCoro::Task<std::optional<QDateTime>> BackupSettingsStore::enabledAt() {
  return readTime(kBackupPrefEnabledAt);
}

QCoro::Task<std::optional<QDateTime>> BackupSettingsStore::lastSent() {
  return readTime(kBackupPrefLastSent);
}

QCoro::Task<bool> BackupSettingsStore::isTrue(QString key) {
  auto get = preferences_.getString(key);
  const std::optional<QString> text = co_await std::move(get);
  co_return text&&* text == u"true";
}

// A missing preference equals nothing, not even an empty value. The markers that hold an account
// id are tested this way, so they count for that one account only.
QCoro::Task<bool> BackupSettingsStore::equals(QString key, QString value) {
  auto get = preferences_.getString(key);
  const std::optional<QString> text = co_await std::move(get);
  co_return text&&* text == value;
}

QCoro::Task<bool> BackupSettingsStore::isBackupUserPaused() {
  return isTrue(kBackupPrefUserPaused);
}

QCoro::Task<bool> BackupSettingsStore::isSelfDelete() {
  return isTrue(kBackupPrefSelfDelete);
}

QCoro::Task<bool> BackupSettingsStore::isDeletedElsewhere(QString accountId) {
  return equals(kBackupPrefDeletedElsewhere, std::move(accountId));
}

QCoro::Task<bool> BackupSettingsStore::isIntroAnswered(QString accountId) {
  return equals(kBackupPrefIntroAnswered, std::move(accountId));
}

// Returns the stored card key as it is; comparing it with a current card is left to the caller.
QCoro::Task<std::optional<QString>> BackupSettingsStore::cardDismissed() {
  return preferences_.getString(kBackupPrefCardDismissed);
}

// The inverse of readTime. Epoch milliseconds do not depend on the time's zone: 1.5 seconds after
// the epoch gives "1500" in any zone.
QString BackupSettingsStore::timeText(const QDateTime& time) {
  // QDateTime holds whole milliseconds: dropping the microseconds is the floor.
  return QString::number(time.toMSecsSinceEpoch());
}

// Must run after the writes it reports, because it publishes what it reads back. Going through
// read also applies the owner check, so an account that is not the owner is shown backup as off.
// If the read throws, nothing is published.
QCoro::Task<> BackupSettingsStore::publishFor(std::optional<QString> accountId) {
  auto reading = read(std::move(accountId));
  const BackupSettings settings = co_await std::move(reading);
  published_.publish(settings);
}

QCoro::Task<> BackupSettingsStore::save(BackupSettings settings, std::optional<QString> accountId) {
  // Without an account backup is stored as off, whatever the settings say.
  const bool on = settings.enabled && accountId.has_value();
  auto reading = read(accountId);
  // Read before any write, because the off-to-on change below is judged against the old values. If
  // this read throws, nothing has been changed.
  const BackupSettings current = co_await std::move(reading);
  // Only a change from off to on stamps the time; saving again while on keeps the old one. A
  // change of account counts too: with owner "a" on, saving on for "b" reads current as off and
  // stamps anew.
  if (on && !current.enabled) {
    auto stamp = preferences_.setString(kBackupPrefEnabledAt, timeText(clock_.now()));
    co_await std::move(stamp);
    auto cleared = preferences_.removePreference(kBackupPrefDeletedElsewhere);
    co_await std::move(cleared);
  }
  // Turning off drops the user's pause, so turning on later does not start paused. The pause-until
  // time is left alone here, while disable clears both.
  if (!on) {
    auto unpaused = preferences_.removePreference(kBackupPrefUserPaused);
    co_await std::move(unpaused);
  }
  const std::pair<QString, QString> writes[] = {
      {kBackupPrefEnabled, backupFlagText(on)},
      {kBackupPrefOwner, accountId.value_or(QString())},
      {kBackupPrefVideos, backupFlagText(settings.videos)},
      {kBackupPrefScreenshots, backupFlagText(settings.screenshots)},
      {kBackupPrefExcludedFolders, backupSortedFoldersJson(settings.excludedFolders)},
      {kBackupPrefIcloudOnly, backupFlagText(settings.icloudOnly)},
      {kBackupPrefMobileData, backupFlagText(settings.mobileData)},
      {kBackupPrefChargingOnly, backupFlagText(settings.chargingOnly)},
  };
  // A failed write ends the loop: the values already written stay and nothing is published.
  for (const auto& [key, value] : writes) {
    auto written = preferences_.setString(key, value);
    co_await std::move(written);
  }
  auto publishing = publishFor(std::move(accountId));
  co_await std::move(publishing);
}

// The time backup was turned on stays stored; the next save that turns it on overwrites it.
QCoro::Task<> BackupSettingsStore::disable(QString accountId) {
  auto off = preferences_.setString(kBackupPrefEnabled, backupFlagText(false));
  co_await std::move(off);
  auto unpaused = preferences_.removePreference(kBackupPrefPausedUntil);
  co_await std::move(unpaused);
  auto userUnpaused = preferences_.removePreference(kBackupPrefUserPaused);
  co_await std::move(userUnpaused);
  auto publishing = publishFor(std::move(accountId));
  co_await std::move(publishing);
}

QCoro::Task<> BackupSettingsStore::markDeletedElsewhere(QString accountId) {
  // The id is copied here because it is still needed for the publication below.
  auto marked = preferences_.setString(kBackupPrefDeletedElsewhere, accountId);
  co_await std::move(marked);
  auto publishing = publishFor(std::move(accountId));
  co_await std::move(publishing);
}

// The choices about videos, screenshots, folders, mobile data and charging survive a reset.
// Publishing for no account makes the published value off.
QCoro::Task<> BackupSettingsStore::reset() {
  auto off = preferences_.setString(kBackupPrefEnabled, backupFlagText(false));
  co_await std::move(off);
  auto owner = preferences_.setString(kBackupPrefOwner, QString());
  co_await std::move(owner);
  for (const QString& key :
       {kBackupPrefPausedUntil, kBackupPrefDeletedElsewhere, kBackupPrefSelfDelete,
        kBackupPrefCardDismissed, kBackupPrefUserPaused}) {
    auto removed = preferences_.removePreference(key);
    co_await std::move(removed);
  }
  auto publishing = publishFor(std::nullopt);
  co_await std::move(publishing);
}

// The pause flag is stored without an account; accountId only decides whose settings are published
// afterwards.
QCoro::Task<> BackupSettingsStore::setBackupUserPaused(bool paused,
                                                       std::optional<QString> accountId) {
  if (paused) {
    auto written = preferences_.setString(kBackupPrefUserPaused, backupFlagText(true));
    co_await std::move(written);
  } else {
    // Removing the key reads the same as storing "false", since isTrue needs the text "true".
    auto removed = preferences_.removePreference(kBackupPrefUserPaused);
    co_await std::move(removed);
  }
  auto publishing = publishFor(std::move(accountId));
  co_await std::move(publishing);
}

// Nothing is published, as the flag is no part of BackupSettings.
QCoro::Task<> BackupSettingsStore::setSelfDelete(bool flag) {
  if (flag) {
    auto written = preferences_.setString(kBackupPrefSelfDelete, backupFlagText(true));
    co_await std::move(written);
  } else {
    auto removed = preferences_.removePreference(kBackupPrefSelfDelete);
    co_await std::move(removed);
  }
}

QCoro::Task<> BackupSettingsStore::setPausedUntil(QDateTime time) {
  return preferences_.setString(kBackupPrefPausedUntil, timeText(time));
}

QCoro::Task<> BackupSettingsStore::setLastSent(QDateTime time) {
  return preferences_.setString(kBackupPrefLastSent, timeText(time));
}

// One id is held at a time: an answer for "b" replaces that of "a", and isIntroAnswered("a") is
// then false.
QCoro::Task<> BackupSettingsStore::setIntroAnswered(QString accountId) {
  return preferences_.setString(kBackupPrefIntroAnswered, std::move(accountId));
}

QCoro::Task<> BackupSettingsStore::setCardDismissed(QString cardKey) {
  return preferences_.setString(kBackupPrefCardDismissed, std::move(cardKey));
}

// Calling an empty std::function would throw, so a missing source counts as signed out. The id is
// fetched at the call itself, before the read starts.
QCoro::Task<BackupSettings> readAccountBackupSettings(
    BackupSettingsStore& store, std::function<std::optional<QString>()> signedInUserId) {
  return store.read(signedInUserId ? signedInUserId() : std::nullopt);
}

}  // namespace vellora::backup
