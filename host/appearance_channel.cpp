/*
 * Turns a "set" call into a process-wide look. The handler checks the call, reduces its text to
 * light or dark and passes that on; the choice is stored first, then style, palette and a property
 * on each top-level widget follow. The stored choice is a plain global without a lock.
 */
#include "host/appearance_channel.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace vellora::host {
namespace {

// Stays `system` until the first accepted "set"; after that it is only ever light or dark.
AppearanceChannel::Appearance g_current = AppearanceChannel::Appearance::system;

QPalette darkPalette() {
  QPalette p;
  const QColor window(0x1e, 0x1e, 0x1e);
  const QColor base(0x16, 0x16, 0x16);
  const QColor text(0xe8, 0xe8, 0xe8);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x2b, 0x2b, 0x2b));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xff));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
  // Setting a role without a group fills all groups, so these disabled greys must come after the
  // general text colours, which would otherwise overwrite them.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x70));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x70));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
  return p;
}

}  // namespace

void AppearanceChannel::handle(const engine::MethodCall& call, const engine::MethodResult& result) {
  // The type is checked first because toString() would also turn a number or bool into text, which
  // would then select light.
  if (call.method != QLatin1String("set") || call.arguments.metaType().id() != QMetaType::QString) {
    result.notImplemented();
    return;
  }
  apply(call.arguments.toString() == QLatin1String("dark") ? Appearance::dark : Appearance::light);
  result.success();
}

AppearanceChannel::Appearance AppearanceChannel::current() {
  return g_current;
}

void AppearanceChannel::apply(Appearance appearance) {
  // Stored before the application check, so current() reports the choice even when there is no
  // QApplication to restyle.
  g_current = appearance;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // Fusion follows the application palette faithfully on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app->setStyle(fusion);
  const bool dark = appearance == Appearance::dark;
  QApplication::setPalette(dark ? darkPalette() : app->style()->standardPalette());
  // The colour-scheme hint that window decorations and portals read.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    window->setProperty("colorScheme", dark ? QStringLiteral("dark") : QStringLiteral("light"));
  }
}

}  // namespace vellora::host
