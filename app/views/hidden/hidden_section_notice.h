#pragma once

#include "app/core/value.h"
#include "app/shell/library_section.h"

#include <QSet>
#include <QString>

#include <optional>
#include <tuple>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// A notice over the Hidden section: its id (what a dismissal remembers) and its text.
struct HiddenSectionNotice {
  QString id;
  QString message;

  auto fields() const { return std::tie(id, message); }
  VELLORA_VALUE(HiddenSectionNotice)
};

// What the window says over the Hidden section, for no other section: on Linux that it has
// no lock ("hidden-linux"); elsewhere, once it opened only because the computer has no
// password, why ("hidden-not-secured"). None once that id was dismissed.
std::optional<HiddenSectionNotice> hiddenSectionNotice(const l10n::AppLocalizations& texts,
                                                       const shell::LibrarySection& section,
                                                       bool onLinux, bool unlocked,
                                                       bool openedUnsecured,
                                                       const QSet<QString>& dismissed);

}  // namespace vellora::views
