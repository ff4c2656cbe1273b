/*
 * Turns a BackupStatus into the localized sentences of the panel, status bar, menu and cards. A
 * BackupTextContext supplies the texts, the locale name and the clock format, and the small
 * formatters build numbers, sizes and times from it. The panel, status bar and menu functions
 * check for a user pause, then switch on backupPanelStateOf(), sharing backupWaitText() for waits
 * and backupProgressPercent() for progress. Nothing here keeps state: the current time and speed
 * are passed in by the caller.
 */
#include "app/backup/status/backup_status_texts.h"

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/l10n/date_format.h"
#include "app/l10n/locale_id.h"
#include "app/l10n/number_format.h"
#include "app/l10n/number_locale.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vellora::backup {

namespace {

// A decimal gigabyte, 10^9 bytes and not 2^30, so that round decimal quotas divide evenly in
// formatQuotaSize().
constexpr qint64 kStatusGigabyte = 1'000'000'000;

// Both sides hold UTF-16 in 16-bit units, so the buffer can be read as QChar and is copied into
// the QString. The length is passed because ICU does not promise a terminating zero in
// getBuffer().
QString statusTextFromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

BackupTextContext BackupTextContext::forLocale(const QString& localeName,
                                               std::optional<l10n::TimeFormat> timeFormat) {
  // A tag that cannot be parsed falls back to English instead of failing.
  const l10n::LocaleId locale = l10n::LocaleId::fromLanguageTag(localeName)
                                    .value_or(l10n::LocaleId{QStringLiteral("en"), {}, {}});
  BackupTextContext context;
  context.app = l10n::lookupAppLocalizations(locale);
  context.core = l10n::lookupVelloraCoreLocalizations(locale);
  // Taken from the localizations found, not from the requested tag, so numbers and dates follow
  // the language the sentences are really in.
  context.localeName = context.app->localeName();
  context.timeFormat = timeFormat.value_or(l10n::TimeFormat::full);
  return context;
}

BackupTextContext BackupTextContext::of(const QObject* position,
                                        std::optional<l10n::TimeFormat> timeFormat) {
  auto app = l10n::AppLocalizations::of(position);
  auto core = l10n::coreLocalizationsOf(position);
  // Both sets of texts are needed, since sentences here come from either one; if one is missing
  // the whole context becomes English, not a mix of languages.
  if (!app || !core) return forLocale(QStringLiteral("en"), timeFormat);
  BackupTextContext context;
  // Must be read before the next line moves app away and leaves it null.
  context.localeName = app->localeName();
  context.app = std::move(app);
  context.core = std::move(core);
  context.timeFormat = timeFormat.value_or(l10n::TimeFormat::full);
  return context;
}

QString numberLocale(const BackupTextContext& context) {
  return l10n::numberLocaleFor(context.localeName);
}

QString formatCount(const BackupTextContext& context, qint64 n) {
  return l10n::formatCount(n, context.localeName);
}

// Takes whole percents. ICU's percent style multiplies by 100, so 42 is passed as 0.42 and comes
// back as 42 with the locale's percent sign and placement.
QString formatPercent(const BackupTextContext& context, qint64 percent) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(numberLocale(context).toUtf8().constData());
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createPercentInstance(locale, status));
  // If ICU has no formatter to give, the text is still usable: plain digits and a percent sign,
  // such as 42%.
  if (U_FAILURE(status) || !format) return QString::number(percent) + u'%';
  icu::UnicodeString text;
  format->format(static_cast<double>(percent) / 100.0, text);
  return statusTextFromIcu(text);
}

QString formatByteSize(const BackupTextContext& context, qint64 bytes) {
  return l10n::formatByteSize(bytes, context.core.get(), context.localeName);
}

QString formatQuotaSize(const BackupTextContext& context, qint64 bytes) {
  // Only exact multiples take the short form: 15000000000 bytes gives a count of 15, while
  // 1500000000 leaves a remainder and goes to formatByteSize(), as do 0 and anything under one
  // gigabyte.
  if (bytes >= kStatusGigabyte && bytes % kStatusGigabyte == 0) {
    return context.core->sizeGigabytes(formatCount(context, bytes / kStatusGigabyte));
  }
  return formatByteSize(context, bytes);
}

QString formatSpeed(const BackupTextContext& context, qint64 bytesPerSecond) {
  // Speeds share the quota rule, so exactly 1000000000 bytes per second is shown as a whole
  // gigabyte.
  return context.app->backupRatePerSecond(formatQuotaSize(context, bytesPerSecond));
}

QString formatResumeTime(const BackupTextContext& context, const QDateTime& time) {
  // Any format other than half uses the 24-hour pattern. The time is converted to local first, so
  // 14:05 local is 02:05 with its day marker, or 14:05.
  const QString pattern = context.timeFormat == l10n::TimeFormat::half ? QStringLiteral("hh:mm a")
                                                                       : QStringLiteral("HH:mm");
  return l10n::DateFormatter::forPattern(pattern, context.localeName).format(time.toLocalTime());
}

// Compares local calendar days, not elapsed time: 23:50 and 00:10 the next morning differ though
// only 20 minutes apart. Callers say "tomorrow" for any other day, so the answer carries no
// distance or direction.
bool isOtherDay(const QDateTime& a, const QDateTime& b) {
  return a.toLocalTime().date() != b.toLocalTime().date();
}

qint64 backupProgressPercent(const BackupStatus& status) {
  const qint64 total = status.doneCount + status.pendingCount;
  // An empty backup counts as complete, which also avoids dividing by zero.
  if (total == 0) return 100;
  // Integer division rounds down: 999 done and 1 pending gives 99900 / 1000 = 99, so 100 is not
  // shown while an item is pending.
  const qint64 percent = status.doneCount * 100 / total;
  return status.pendingCount > 0 ? std::min<qint64>(percent, 99) : percent;
}

std::optional<QString> backupWaitText(const BackupTextContext& context, const BackupStatus& status,
                                      const QDateTime& now) {
  const auto& core = *context.core;
  // The daily limit can name an hour only when resumeAt is set; without it the switch below
  // answers with the vaguer "later" text.
  if (status.wait == BackupWait::budget && status.resumeAt) {
    const QString time = formatResumeTime(context, *status.resumeAt);
    return isOtherDay(*status.resumeAt, now) ? core.backupResumesTomorrowDailyLimit(time)
                                             : core.backupResumesTodayDailyLimit(time);
  }
  // With no reason recorded, the text is the same as for being offline. This test must also come
  // before the switch, which dereferences wait.
  if (!status.wait) return core.backupPausedNoConnection();
  switch (*status.wait) {
    case BackupWait::offline:
      return core.backupPausedNoConnection();
    case BackupWait::wifi:
      return core.backupWaitingForWifi();
    case BackupWait::charging:
      return core.backupWaitingToCharge();
    case BackupWait::lowBattery:
      return core.backupPausedBatteryLow();
    case BackupWait::lowData:
      return core.backupPausedLowDataMode();
    case BackupWait::location:
      return core.backupWaitingForLocationPermission();
    case BackupWait::budget:
      return context.app->backupResumesLater();
    case BackupWait::rateLimited:
      return core.backupPausedForAMinute();
  }
  return std::nullopt;
}

QString backupStatusLine(const BackupTextContext& context, const BackupStatus& status,
                         const QDateTime& now, std::optional<qint64> speed) {
  const auto& app = *context.app;
  // A pause by the user wins over every headline, but only while backup is on; with it off the
  // stored flag is ignored and the headline decides.
  if (status.enabled && status.userPaused) return app.backupPaused();
  switch (backupPanelStateOf(status)) {
    case BackupHeadline::signedOut:
      return app.backupSignedOutStatus();
    case BackupHeadline::loading:
      return app.loadingEllipsis();
    case BackupHeadline::notAllowed:
      return app.backupNotAvailableYet();
    case BackupHeadline::off:
      return app.backupOff();
    case BackupHeadline::deletedElsewhere:
      return app.backupDeletedOnAnotherDevice();
    case BackupHeadline::full:
      return app.storageFull();
    case BackupHeadline::waiting:
      // backupWaitText() can return nothing, and this line must be a string, so that case becomes
      // an empty one.
      return backupWaitText(context, status, now).value_or(QString());
    case BackupHeadline::serverDown:
      return app.backupCloudUnreachable();
    case BackupHeadline::allDone:
      return app.everythingInCloud();
    case BackupHeadline::sending:
      return app.backupUploading();
    case BackupHeadline::progress:
      // Speed matters for this headline alone; without a sample the plain uploading text is used.
      return speed ? app.backupUploadingDetail(formatSpeed(context, *speed))
                   : app.uploadingToCloud();
    case BackupHeadline::preparing:
      return app.backupPreparingPercent(formatPercent(context, backupProgressPercent(status)));
  }
  return {};
}

namespace {

StatusBarBackupItem statusBarTextItem(QString text) {
  StatusBarBackupItem item;
  item.text = std::move(text);
  return item;
}

// The shared gate of the status bar and the menu: unless all four flags hold, neither shows
// anything, not even a pause.
bool backupItemShown(const BackupStatus& status) {
  return status.signedIn && status.loaded && status.mediaAllowed && status.enabled;
}

// Tells whether the resume hour can be shown. Callers rely on it before they dereference resumeAt.
bool waitsForBudgetDay(const BackupStatus& status) {
  return status.wait == BackupWait::budget && status.resumeAt.has_value();
}

}  // namespace

std::optional<StatusBarBackupItem> statusBarBackupItem(const BackupTextContext& context,
                                                       const BackupStatus& status,
                                                       const QDateTime& now,
                                                       std::optional<qint64> speed) {
  // No value means that the status bar has no backup item at all, which differs from an item with
  // empty text.
  if (!backupItemShown(status)) return std::nullopt;
  const auto& app = *context.app;
  if (status.userPaused) {
    // The count is added only when something is left, so a pause with an empty queue does not
    // announce 0 items.
    if (status.pendingCount < 1)
      return statusBarTextItem(app.backupStatusLabel(app.backupPaused()));
    return statusBarTextItem(app.backupStatusPausedLeft(formatCount(context, status.pendingCount)));
  }
  switch (backupPanelStateOf(status)) {
    // Headlines with nothing under way hide the item; a finished backup is among them, although
    // the menu still reports it.
    case BackupHeadline::signedOut:
    case BackupHeadline::loading:
    case BackupHeadline::notAllowed:
    case BackupHeadline::deletedElsewhere:
    case BackupHeadline::off:
    case BackupHeadline::allDone:
      return std::nullopt;
    case BackupHeadline::sending: {
      const qint64 total = status.doneCount + status.pendingCount;
      // Progress rounded down to a step of ten percent. With 437 done of 1000: 43700 / 1000 = 43,
      // then 43 / 10 * 10 = 40.
      const qint64 tens = total == 0 ? 0 : (status.doneCount * 100 / total) / 10 * 10;
      const QString done = formatCount(context, status.doneCount);
      const QString all = formatCount(context, total);
      StatusBarBackupItem item;
      item.text = speed ? app.backupStatusSendingWithDetail(done, all, formatSpeed(context, *speed))
                        : app.backupSendingProgress(done, all);
      // The coarse text rebuilds a count from that step, here 1000 * 40 / 100 = 400 of 1000. While
      // the total stays the same, it changes only when a ten percent step is crossed, unlike text,
      // which follows every item.
      item.coarseText = app.backupSendingProgress(formatCount(context, total * tens / 100), all);
      // The fraction keeps full precision, 0.437 in the same example, and is left unset for an
      // empty total, where the division has no meaning.
      if (total > 0) item.fraction = static_cast<double>(status.doneCount) / total;
      return item;
    }
    case BackupHeadline::waiting:
      // The hour gets the status bar's own wording here; other waits, and a budget wait without an
      // hour, use the shared text below.
      if (waitsForBudgetDay(status)) {
        const QString time = formatResumeTime(context, *status.resumeAt);
        return statusBarTextItem(isOtherDay(*status.resumeAt, now)
                                     ? app.backupStatusLabel(app.backupResumesTomorrowAt(time))
                                     : app.backupStatusResumesAt(time));
      }
      return statusBarTextItem(
          app.backupStatusLabel(backupWaitText(context, status, now).value_or(QString())));
    case BackupHeadline::full:
    case BackupHeadline::serverDown:
    case BackupHeadline::preparing:
    case BackupHeadline::progress:
      // Speed is not passed on, so the progress headline gives its plain uploading text here even
      // when the caller has a sample.
      return statusBarTextItem(app.backupStatusLabel(backupStatusLine(context, status, now)));
  }
  return std::nullopt;
}

// Uses the same gate and pause check as the status bar item, but says when everything is in the
// cloud and gives a percentage instead of counts. No value means that the menu has no status line.
std::optional<QString> backupMenuStatusLine(const BackupTextContext& context,
                                            const BackupStatus& status, const QDateTime& now) {
  if (!backupItemShown(status)) return std::nullopt;
  const auto& app = *context.app;
  if (status.userPaused) return app.backupPaused();
  switch (backupPanelStateOf(status)) {
    case BackupHeadline::signedOut:
    case BackupHeadline::loading:
    case BackupHeadline::notAllowed:
    case BackupHeadline::deletedElsewhere:
    case BackupHeadline::off:
      return std::nullopt;
    case BackupHeadline::allDone:
      return app.everythingInCloud();
    case BackupHeadline::full:
      return app.storageFull();
    case BackupHeadline::waiting:
      if (waitsForBudgetDay(status)) {
        const QString time = formatResumeTime(context, *status.resumeAt);
        return isOtherDay(*status.resumeAt, now) ? app.backupResumesTomorrowAt(time)
                                                 : app.backupResumesAt(time);
      }
      // The optional is passed through as it is, so a wait without a text leaves the line out,
      // where the panel would show an empty string.
      return backupWaitText(context, status, now);
    // These four share one percentage line, so the menu does not tell an unreachable server apart
    // from a running upload.
    case BackupHeadline::serverDown:
    case BackupHeadline::preparing:
    case BackupHeadline::sending:
    case BackupHeadline::progress:
      return app.backupPercentBackedUp(formatPercent(context, backupProgressPercent(status)));
  }
  return std::nullopt;
}

// The caller chooses the card kind and the status only fills in the values, so each branch has to
// cope with fields that are not set.
QString backupCardMessage(const BackupTextContext& context, BackupCardKind kind,
                          const BackupStatus& status, const QDateTime& now) {
  const auto& app = *context.app;
  switch (kind) {
    case BackupCardKind::signIn:
      return app.backupSignInAgainMessage();
    case BackupCardKind::full:
      // Used space goes through formatByteSize() and the quota through formatQuotaSize(), so a
      // quota of 15000000000 bytes reads as 15 whole gigabytes beside the usual form of the used
      // amount.
      return app.backupFullCount(formatByteSize(context, status.usedBytes),
                                 formatQuotaSize(context, status.quotaBytes), status.pendingCount,
                                 formatCount(context, status.pendingCount));
    case BackupCardKind::overQuota:
      return app.backupQuotaReducedMessage(formatByteSize(context, status.usedBytes),
                                           formatQuotaSize(context, status.quotaBytes));
    case BackupCardKind::budget: {
      // Without a resume time the card falls back to the "later" text; this test must precede the
      // dereference below.
      if (!status.resumeAt) return app.backupResumesLater();
      const QString time = formatResumeTime(context, *status.resumeAt);
      return isOtherDay(*status.resumeAt, now) ? context.core->backupDailyLimitResumesTomorrow(time)
                                               : context.core->backupDailyLimitResumesToday(time);
    }
    case BackupCardKind::stalled:
      return app.backupNoUploadsFor7Days();
    case BackupCardKind::deletedElsewhere:
      return app.backupDeletedElsewhere();
  }
  return {};
}

}  // namespace vellora::backup
