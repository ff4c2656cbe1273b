#pragma once

#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"

#include <QWidget>

namespace vellora::testing {

// A window root whose widgets read the app's English texts.
struct EnglishRoot {
  QWidget window;
  EnglishRoot() {
    new l10n::LocalizationScope(&window, l10n::appLocalizationDelegates(),
                                l10n::appSupportedLocales(), l10n::LocaleId{u"en"_qs, {}, {}});
  }
};

}  // namespace vellora::testing
