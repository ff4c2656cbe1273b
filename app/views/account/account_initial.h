#pragma once

#include <QString>

#include <optional>

namespace vellora::views {

// The avatar's initial: the first user-perceived character of the trimmed display name, else
// of the trimmed e-mail, upper-cased; for Turkish and Azerbaijani ("tr", "az") every "i" turns
// into "İ" first. None when both are missing or blank (a person icon is drawn instead).
std::optional<QString> accountInitial(const std::optional<QString>& displayName,
                                      const std::optional<QString>& email,
                                      const QString& languageCode);

}  // namespace vellora::views
