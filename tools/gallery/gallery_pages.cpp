/*
 * Holds the table that main lists for --list, searches for --page and builds the chosen page from.
 * Each row pairs a command-line name and a title with the builder's function, so no widget exists
 * until main calls build on the entry it picked. Adding a page takes a row here besides the
 * builder's declaration in the header; without the row neither option can reach it.
 */
#include "tools/gallery/gallery_pages.h"

namespace vellora::gallery {

const std::vector<GalleryPage>& galleryPages() {
  // Filled on the first call and kept until the program ends, so the GalleryPage pointer that main
  // takes from the table stays valid. Names must be unique: the search in main does not stop at a
  // match, so of two rows with the same name the later would win.
  static const std::vector<GalleryPage> pages = {
      {QStringLiteral("theme"), QStringLiteral("Palette, variants and typography"), buildThemePage},
      {QStringLiteral("controls"), QStringLiteral("Icons and basic controls"), buildControlsPage},
      {QStringLiteral("overlays"), QStringLiteral("Menus, popovers and viewer overlays"),
       buildOverlaysPage},
      {QStringLiteral("desktop-kit"),
       QStringLiteral("Desktop kit: buttons, rows, bars, skeletons, panes"), buildDesktopKitPage},
      {QStringLiteral("dialogs"), QStringLiteral("Dialogs, text fields, labelled rows and chips"),
       buildDialogsPage},
      {QStringLiteral("views-filters"),
       QStringLiteral("Library views: filter popover and filter bar"), buildViewsFiltersPage},
      {QStringLiteral("navigation"),
       QStringLiteral("Navigation: sidebar lists, tree, month calendar, shortcuts sheet"),
       buildNavigationPage},
      {QStringLiteral("display"),
       QStringLiteral("Painters, placeholders, notices, empty panels and drop targets"),
       buildDisplayPage},
      {QStringLiteral("views-grid-tiles"),
       QStringLiteral("Library views: grid tiles in every state and the drag picture"),
       buildViewsGridTilesPage},
      {QStringLiteral("value-controls"),
       QStringLiteral("Media slider, zoom, inline editing, dropdown, settings layout"),
       buildValueControlsPage},
      {QStringLiteral("views-video"),
       QStringLiteral("Library views: video page, controls and failure panels"),
       buildViewsVideoPage},
      {QStringLiteral("views-inspector"),
       QStringLiteral("Library views: inspector panel and status bar"), buildViewsInspectorPage},
      {QStringLiteral("window-chrome"),
       QStringLiteral("Library window: menu bar, sidebar and shortcuts sheet"),
       buildWindowChromePage},
      {QStringLiteral("views-settings"),
       QStringLiteral("Settings dialog: appearance, gallery, privacy and folders"),
       buildViewsSettingsPage},
      {QStringLiteral("views-about"),
       QStringLiteral("About, release notes, credits, licences and the settings' more page"),
       buildViewsAboutPage},
  };
  return pages;
}

}  // namespace vellora::gallery
