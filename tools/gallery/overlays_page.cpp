/*
 * Shows a menu, a popover, a tooltip, an avatar and a photo caption bar as fixed parts of one
 * page, without opening any of them as a popup. buildOverlaysPage puts them at hand-set
 * coordinates through a local helper, with sampleMenu supplying the menu's entries. The page has
 * no layout, so a sample that grows does not push its neighbours away, and the boxes have to be
 * kept from overlapping by hand.
 */
#include "app/kit/mg/account_avatar.h"
#include "app/kit/mg/menu_entries.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/popover_route.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/photo_viewer_overlays.h"
#include "app/kit/qf/typography.h"
#include "tools/gallery/gallery_pages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

// One line of text in the kit's style, optionally in a fixed colour.
class Line : public QWidget {
 public:
  // A given colour takes precedence over secondary, which matters only when the palette supplies
  // the colour.
  Line(QString text, double size, int weight, std::optional<QColor> colour = std::nullopt,
       bool secondary = false)
      : text_(std::move(text)),
        size_(size),
        weight_(weight),
        colour_(colour),
        secondary_(secondary) {
    // Size 17 gives 30 pixels and size 12 gives 21, both cut down from a fraction. Being fixed,
    // this height holds even where a line is placed in a box 22 high.
    setFixedHeight(static_cast<int>(size * 1.8));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QfPalette& palette = QfPalette::of(this);
    QfColor colour = secondary_ ? palette.secondaryText() : palette.text();
    // Comes after the palette's choice in order to replace it.
    if (colour_) colour = QfColor::fromQColor(*colour_);
    drawStyledText(p, rect(), text_, QfTypography::style(this, size_, colour, weight_));
  }

 private:
  QString text_;
  double size_;
  int weight_;
  std::optional<QColor> colour_;
  bool secondary_;
};

// A stand-in photograph: an evening sky.
class Photo : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Runs from top to bottom over the current height, so the sky stretches with the widget. At
    // 320 pixels the orange stop at 0.6 falls on row 192.
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x3a, 0x6f, 0xb0));
    sky.setColorAt(0.6, QColor(0xf0, 0xa8, 0x6a));
    sky.setColorAt(1, QColor(0x4a, 0x3a, 0x32));
    p.fillRect(rect(), sky);
  }
};

// A disabled entry is one whose action is left unset; no separate flag is involved.
AppMenuItem entry(const char* label, bool enabled = true) {
  AppMenuItem item;
  item.label = QString::fromUtf8(label);
  if (enabled) item.action = [] {};
  return item;
}

// Gathers the kinds of entry a menu can meet here: with and without icon or shortcut, checked and
// unchecked, a submenu, an unavailable row and one supplied by the platform. Two separators stand
// next to each other in the middle, so the panel is given that case as well.
std::vector<AppMenuEntry> sampleMenu() {
  AppMenuItem open = entry("Open");
  open.shortcut = PlatformShortcut(Qt::Key_O);
  open.icon = QfIcons::image;
  AppMenuItem favourite = entry("Favourite");
  favourite.checked = true;
  favourite.shortcut = PlatformShortcut(Qt::Key_F, false, true);
  AppMenuItem hidden = entry("Hidden");
  hidden.checked = false;
  AppMenuItem album = entry("New album…");
  album.shortcut = PlatformShortcut::newAlbum();
  album.icon = QfIcons::album;
  AppMenuItem folder = entry("Add folder…");
  folder.shortcut = PlatformShortcut::addFolder();
  folder.icon = QfIcons::folderPlus;
  AppMenuItem trash = entry("Move to trash");
  trash.shortcut = PlatformShortcut(Qt::Key_Delete);
  trash.icon = QfIcons::trashCan;
  return {open,
          AppMenuSeparator{},
          favourite,
          hidden,
          AppMenuSeparator{},
          AppMenuSeparator{},
          AppMenu{QStringLiteral("Add to album"), {entry("Trips"), entry("Family")}},
          album,
          folder,
          entry("Show in folder (unavailable)", false),
          AppMenuProvidedItem{MgProvidedMenuItemType::services},
          AppMenuSeparator{},
          trash};
}

}  // namespace

QWidget* buildOverlaysPage() {
  auto* page = new QWidget;
  // Without a layout the page would have no size of its own. The farthest box, the photo's, ends
  // at 980 by 598 and so stays inside.
  page->setFixedSize(1000, 620);
  // Gives the widget to the page, which then owns it. The order counts: setParent hides a widget,
  // so show comes last, and the box is measured from the page's corner.
  const auto place = [page](QWidget* w, QRect box) {
    w->setParent(page);
    w->setGeometry(box);
    w->show();
  };
  place(new Line(QStringLiteral("Overlays"), 17, 600), QRect(24, 16, 400, 30));
  place(new Line(QStringLiteral("Context menu (one row highlighted)"), 12, 400, std::nullopt, true),
        QRect(24, 48, 400, 22));
  auto* menu = new MgMenuPanel(page, sampleMenu());
  // No opening animation runs here, so the progress is set by hand and the box below uses the
  // menu's full size.
  menu->setProgress(1);
  place(menu, QRect(QPoint(24, 76), menu->fullSize()));
  menu->highlight(2);

  place(new Line(QStringLiteral("Popover"), 12, 400, std::nullopt, true), QRect(420, 48, 300, 22));
  auto* content = new QWidget;
  auto* lines = new QVBoxLayout(content);
  lines->setContentsMargins(8, 4, 8, 4);
  lines->addWidget(new Line(QStringLiteral("Backing up"), 14, 600));
  lines->addWidget(new Line(QStringLiteral("1,204 of 3,580 items uploaded"), 13, 400));
  lines->addWidget(
      new Line(QStringLiteral("Paused while on battery"), 12, 400, std::nullopt, true));
  QWidget* popover = buildMgPopoverSurface(content);
  // The width is chosen and the height is asked of the surface, so the lines must be in the
  // content before this point.
  place(popover, QRect(420, 76, 300, popover->sizeHint().height()));

  place(new Line(QStringLiteral("Tooltip and avatar"), 12, 400, std::nullopt, true),
        QRect(760, 48, 220, 22));
  // The shortcut is written for the platform that the page reports, so its text can differ from
  // one system to another.
  auto* bubble = new MgTooltipBubble(
      QStringLiteral("New album"),
      shortcutLabel(PlatformShortcut::newAlbum(), targetPlatformOf(page)), page);
  place(bubble, QRect(QPoint(760, 80), bubble->sizeHint()));
  auto* avatar = new AccountAvatar(40);
  avatar->setState(
      {AccountAvatarState::PhotoRecord{QStringLiteral("k"), false, QStringLiteral("MR")}, QString(),
       QString()});
  place(avatar, QRect(760, 120, 40, 40));

  place(new Line(QStringLiteral("Photo viewer scrim and caption bar"), 12, 400, std::nullopt, true),
        QRect(420, 250, 400, 22));
  auto* photo = new Photo;
  place(photo, QRect(420, 278, 560, 320));
  auto* caption = new QWidget;
  auto* captionLines = new QVBoxLayout(caption);
  captionLines->setContentsMargins(0, 0, 0, 0);
  captionLines->setSpacing(0);
  // White instead of the palette's text colour, because the line lies over the photo in light and
  // dark mode alike.
  captionLines->addWidget(new Line(QStringLiteral("Lisbon, at dusk"), 15, 600, Qt::white));
  captionLines->addWidget(
      new Line(QStringLiteral("12 May 2024 · 19:42"), 12, 400, QColor(255, 255, 255, 200)));
  auto* bar = new QfPhotoViewerBottomBar(caption, photo);
  // The bar belongs to the photo, so its position counts from the photo's corner: y is 200 and the
  // bar covers the lowest 120 of 320 pixels. A change to the photo's box must be repeated here.
  bar->setGeometry(0, 320 - 120, 560, 120);
  bar->show();
  return page;
}

}  // namespace vellora::gallery
