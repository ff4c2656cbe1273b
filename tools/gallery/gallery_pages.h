#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vellora::gallery {

// One page of the gallery: its name on the command line (--page), a title, and a builder that
// makes the page's widget. The widget is placed inside the themed root, so it finds the theme
// and kit settings through its parents.
struct GalleryPage {
  QString name;
  QString title;
  std::function<QWidget*()> build;
};

// Every page, in the order the gallery lists them; the first is the default.
const std::vector<GalleryPage>& galleryPages();

// Pages (one builder per file).
QWidget* buildThemePage();
QWidget* buildControlsPage();
QWidget* buildOverlaysPage();
QWidget* buildDesktopKitPage();
QWidget* buildDialogsPage();
QWidget* buildViewsFiltersPage();
QWidget* buildNavigationPage();
QWidget* buildDisplayPage();
QWidget* buildViewsGridTilesPage();
QWidget* buildValueControlsPage();
QWidget* buildViewsVideoPage();
QWidget* buildViewsInspectorPage();
QWidget* buildWindowChromePage();
QWidget* buildViewsSettingsPage();
QWidget* buildViewsAboutPage();

}  // namespace vellora::gallery
