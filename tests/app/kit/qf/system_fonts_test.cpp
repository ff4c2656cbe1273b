#include "app/kit/qf/system_fonts.h"

#include "app/kit/qf/font_family.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace vellora::kit;

namespace {

// One of the shipped font files: registering it again is a real change of the font database.
QString shippedFontFile() {
  return kitAssetDir() + QStringLiteral("/fonts/") + kitFontFiles(QfFontFamily::manrope).front();
}

TEST(SystemFontsTest, AListenerRebuildsOnEveryFontChangeUntilItGoes) {
  SystemFonts& fonts = SystemFonts::instance();
  const int before = fonts.listenerCount();
  auto owner = std::make_unique<QObject>();
  int rebuilt = 0;
  auto* listener = new SystemFontListener([&] { ++rebuilt; }, owner.get());
  EXPECT_EQ(fonts.listenerCount(), before + 1);
  EXPECT_EQ(listener->rebuilds(), 0);

  // A font added to the system (here by the app) and taken away again.
  const int id = QFontDatabase::addApplicationFont(shippedFontFile());
  ASSERT_GE(id, 0) << shippedFontFile().toStdString();
  EXPECT_EQ(rebuilt, 1);
  ASSERT_TRUE(QFontDatabase::removeApplicationFont(id));
  EXPECT_EQ(rebuilt, 2);
  EXPECT_EQ(listener->rebuilds(), 2);

  // A new application font, as the desktop's font settings bring, and back.
  const QFont original = QApplication::font();
  QFont larger = original;
  larger.setPointSizeF(original.pointSizeF() + 3);
  QApplication::setFont(larger);
  EXPECT_EQ(rebuilt, 3) << "one rebuild, though every widget hears of the new font too";
  QApplication::setFont(original);
  EXPECT_EQ(rebuilt, 4);

  // The same event sent to a widget alone is no change of the application's fonts.
  QWidget widget;
  QEvent fontChange(QEvent::ApplicationFontChange);
  QApplication::sendEvent(&widget, &fontChange);
  EXPECT_EQ(rebuilt, 4);

  // Gone with its owner: it listens no more.
  owner.reset();
  EXPECT_EQ(fonts.listenerCount(), before);
  const int again = QFontDatabase::addApplicationFont(shippedFontFile());
  ASSERT_GE(again, 0);
  QFontDatabase::removeApplicationFont(again);
  EXPECT_EQ(rebuilt, 4);
}

}  // namespace
