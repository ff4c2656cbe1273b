#pragma once

#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/l10n/app/app_localizations.h"
#include "tests/support/english_root.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellora::views::testing {

// A shown window with the app's English texts and an overlay host, as the library window
// has; whatever is still open on it is closed when it goes.
struct EnglishWindow : vellora::testing::EnglishRoot {
  EnglishWindow() {
    window.resize(900, 600);
    kit::OverlayHost::install(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  ~EnglishWindow() {
    while (kit::OverlayLayer* top = kit::OverlayHost::of(&window)->topModal()) top->finish();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  std::shared_ptr<const l10n::AppLocalizations> texts() const {
    return l10n::AppLocalizations::of(&window);
  }
};

}  // namespace vellora::views::testing
