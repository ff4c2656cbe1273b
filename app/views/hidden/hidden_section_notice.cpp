/*
 * Picks at most one notice for the section, then drops it if its id was dismissed. The Linux case
 * is tested first, so there the unlocked and openedUnsecured flags have no effect.
 */
#include "app/views/hidden/hidden_section_notice.h"

#include "app/l10n/app/app_localizations.h"

namespace vellora::views {

std::optional<HiddenSectionNotice> hiddenSectionNotice(const l10n::AppLocalizations& texts,
                                                       const shell::LibrarySection& section,
                                                       bool onLinux, bool unlocked,
                                                       bool openedUnsecured,
                                                       const QSet<QString>& dismissed) {
  if (section.kind() != shell::SectionKind::hidden) return std::nullopt;
  HiddenSectionNotice notice;
  if (onLinux) {
    notice = {QStringLiteral("hidden-linux"), texts.lockUnavailable()};
  } else if (openedUnsecured && unlocked) {
    notice = {QStringLiteral("hidden-not-secured"), texts.hiddenNoSystemPassword()};
  } else {
    return std::nullopt;
  }
  // Dismissals count per id: with only "hidden-linux" in the set, "hidden-not-secured" is still
  // returned elsewhere.
  if (dismissed.contains(notice.id)) return std::nullopt;
  return notice;
}

}  // namespace vellora::views
