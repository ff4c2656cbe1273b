/*
 * Both widgets paint through one helper that fills their whole rectangle, and each constructor
 * only sets a fixed object name.
 */
#include "app/shell/app_root_homes.h"

#include "app/kit/qf/palette.h"

#include <QPainter>

namespace vellora::shell {

namespace {

void fillBackground(QWidget* widget) {
  QPainter painter(widget);
  // The palette is looked up at every paint, so a repaint after a theme change uses the new
  // colour.
  painter.fillRect(widget->rect(), kit::QfPalette::of(widget).background().toQColor());
}

}  // namespace

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appLoadingScreen"));
}

void LoadingScreen::paintEvent(QPaintEvent*) {
  fillBackground(this);
}

LibraryWindowPlaceholder::LibraryWindowPlaceholder(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("libraryWindow"));
}

void LibraryWindowPlaceholder::paintEvent(QPaintEvent*) {
  fillBackground(this);
}

}  // namespace vellora::shell
