/*
 * Runs the hide, unhide and favourite commands, and keeps the flag that says whether the
 * introduction to hiding was seen. Hiding and unhiding share setHidden, which splits the keys
 * between the local store and the cloud marks.
 */
#include "app/views/actions/mark_use_cases.h"

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/shell/settings_repository.h"
#include "app/views/actions/cloud_trash_marks.h"
#include "app/views/albums/catalog_writer.h"
#include "app/views/data/mark_keys.h"

#include <exception>

namespace vellora::views {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<qint64> HideItems::call(QStringList keys) {
  return setHidden(std::move(keys), true);
}

QCoro::Task<qint64> UnhideItems::call(QStringList keys) {
  return setHidden(std::move(keys), false);
}

QCoro::Task<qint64> HideItems::setHidden(QStringList keys, bool hidden) {
  QStringList localKeys;
  QStringList cloudIds;
  for (const QString& key : keys) {
    if (key.startsWith(u"c:")) {
      // Drops the two-character prefix, so "c:abc" is passed on as "abc".
      cloudIds << key.mid(2);
    } else {
      localKeys << key;
    }
  }
  // Local keys are written first and an empty group is skipped. An exception from either call
  // reaches the caller, and if the cloud call throws, the local change has already been made.
  qint64 count = 0;
  if (!localKeys.isEmpty()) {
    auto writing = hidden_.setHidden(std::move(localKeys), hidden, clock_.now());
    count = co_await std::move(writing);
  }
  if (!cloudIds.isEmpty()) {
    auto marking = cloud_.setHiddenMarks(std::move(cloudIds), hidden);
    count += co_await std::move(marking);
  }
  co_return count;
}

QCoro::Task<qint64> SetFavorites::call(QStringList keys, bool favourite) {
  return writer_.setFavorites(std::move(keys), favourite, clock_.now());
}

QCoro::Task<bool> IsHiddenIntroSeen::call() {
  std::optional<QString> stored;
  try {
    auto reading = settings_.read(QString::fromLatin1(kHiddenIntroSeenKey));
    stored = co_await std::move(reading);
  } catch (...) {
    // Counting an unreadable setting as seen keeps the introduction from returning on every hide
    // while the settings fail.
    co_return true;
  }
  // A value that was never stored compares unequal, so the answer is false.
  co_return stored == QStringLiteral("true");
}

QCoro::Task<> MarkHiddenIntroSeen::call() {
  QString failure;
  try {
    auto writing =
        settings_.setString(QString::fromLatin1(kHiddenIntroSeenKey), QStringLiteral("true"));
    co_await std::move(writing);
  } catch (const std::exception& error) {
    failure = QString::fromLocal8Bit(error.what());
  } catch (...) {
    failure = QStringLiteral("Error");
  }
  // A null string means the write succeeded.
  if (!failure.isNull())
    core::logLine(u"ocultos", QStringLiteral("falha ao gravar a introdução vista: ") + failure);
}

}  // namespace vellora::views
