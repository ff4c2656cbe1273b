/*
 * Words an item count through the translations when there are any, else in fixed English with the
 * singular for exactly 1.
 */
#include "app/views/grid/count_message.h"

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"

namespace vellora::views {

QString countMessage(qint64 count, const l10n::AppLocalizations* texts) {
  if (texts) return texts->itemsCount(count);
  if (count == 0) return QStringLiteral("No items");
  if (count == 1) return QStringLiteral("1 item");
  return QString::number(count) + QStringLiteral(" items");
}

QString countMessageAt(qint64 count, const QObject* position) {
  const auto texts = l10n::LocalizationScope::lookup<l10n::AppLocalizations>(position);
  // A lookup that finds nothing yields null here, which selects the English wording.
  return countMessage(count, texts.get());
}

}  // namespace vellora::views
