/*
 * Builds the gallery page that shows painters, placeholders, progress bars, notices and drop
 * targets, held in chosen states without real work or a real drag behind them. buildDisplayPage()
 * first attaches a localization scope to the page and only then builds the sections, because the
 * panels read their texts through it. Section functions take the page as parent, so what they
 * create sits below that scope. PaintedSample turns a bare paint function into a widget, and
 * framed() uses it to give a panel a bordered box of fixed size.
 */
#include "app/kit/mg/album_drop_target.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/cloud_glyph_painter.h"
#include "app/kit/mg/drop_target_painter.h"
#include "app/kit/mg/empty_state.h"
#include "app/kit/mg/file_drop_zone.h"
#include "app/kit/mg/inspector_property.h"
#include "app/kit/mg/library_panels.h"
#include "app/kit/mg/loading_shimmer.h"
#include "app/kit/mg/notice_banner.h"
#include "app/kit/mg/popover_surface.h"
#include "app/kit/mg/progress_bar.h"
#include "app/kit/mg/progress_track_painter.h"
#include "app/kit/mg/rubber_band_painter.h"
#include "app/kit/mg/skeleton_box.h"
#include "app/kit/mg/skeleton_list.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "tools/gallery/gallery_pages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

constexpr int kMargin = 24;

// The style is passed as a function of a widget, not as a finished value, so the label can look it
// up for the place it is shown in.
MgStyledLabel* heading(const QString& text, QWidget* parent) {
  return new MgStyledLabel(
      text, [](const QWidget* place) { return QfTypography::style(place, 17, std::nullopt, 600); },
      parent);
}

MgStyledLabel* caption(const QString& text, QWidget* parent) {
  return new MgStyledLabel(
      text, [](const QWidget* place) { return QfTypography::secondary12(place); }, parent);
}

// A fixed-size box that runs a paint function with its palette.
class PaintedSample : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QfPalette&, const QRectF&)>;
  // The paint function is kept for the widget's whole life, so whatever it captures must live as
  // long; the samples here capture by value or not at all. It must hold a callable, since
  // paintEvent() calls it unchecked.
  PaintedSample(QSize size, Paint paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {
    setFixedSize(size);
  }

 protected:
  // Palette and rect are fetched anew for each paint, so a repaint follows a changed palette or
  // size. The painter is handed over in its default state: a paint function that wants
  // antialiasing or another pen has to set it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter, QfPalette::of(this), QRectF(rect()));
  }

 private:
  Paint paint_;
};

// A bordered frame that gives a panel or control a fixed box on the page.
QWidget* framed(QWidget* inside, QSize size, QWidget* parent) {
  auto* frame = new PaintedSample(
      size,
      [](QPainter& p, const QfPalette& palette, const QRectF& r) {
        p.setPen(QPen(palette.divider().toQColor(), 1));
        // Insetting by half a pixel centres the 1-pixel line on the outermost pixels. For a frame
        // 280 wide the line runs from x = 0.5 to 279.5 and so covers the first and last pixel
        // columns; on the bare rect, half of it would fall outside the widget.
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
      },
      parent);
  auto* layout = new QVBoxLayout(frame);
  // The margin keeps the content off the border, which it would otherwise paint over. The usable
  // box is therefore 2 pixels smaller each way than the size asked for.
  layout->setContentsMargins(1, 1, 1, 1);
  // Takes the widget from whatever parent it had, often the page, so that from here on the frame
  // owns and deletes it.
  inside->setParent(frame);
  layout->addWidget(inside);
  return frame;
}

QWidget* paintersSection(QWidget* page) {
  auto* section = new QWidget(page);
  auto* grid = new QGridLayout(section);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(2, 1);
  // An empty progress stands for the busy look and is not the same as 0.0, which draws a track
  // with a known value of nothing done.
  const struct {
    const char* name;
    std::optional<double> progress;
    Qt::LayoutDirection direction;
  } tracks[] = {{"progress 0", 0.0, Qt::LeftToRight},
                {"progress 0.25", 0.25, Qt::LeftToRight},
                {"progress 0.25, right to left", 0.25, Qt::RightToLeft},
                {"progress 1", 1.0, Qt::LeftToRight},
                {"no progress (busy)", std::nullopt, Qt::LeftToRight}};
  int row = 0;
  for (const auto& t : tracks) {
    grid->addWidget(caption(QString::fromLatin1(t.name), section), row, 0);
    // The entry is captured by value because the lambda runs at paint time, long after the local
    // array is gone.
    grid->addWidget(new PaintedSample(
                        QSize(240, 6),
                        [t](QPainter& p, const QfPalette& palette, const QRectF& r) {
                          ProgressTrackPainter track{
                              {}, palette.paintedTrack(), palette.paintedTrackValue(), t.direction};
                          // The progress callback stays empty for the busy entry. For the others
                          // it returns a copied number, so it does not depend on the captured
                          // entry.
                          if (t.progress) track.progress = [v = *t.progress] { return v; };
                          track.paint(p, r.size());
                        },
                        section),
                    row, 1, Qt::AlignVCenter);
    ++row;
  }

  auto* shapes = new QWidget(section);
  auto* shapeRow = new QHBoxLayout(shapes);
  shapeRow->setContentsMargins(0, 8, 0, 0);
  shapeRow->setSpacing(24);
  shapeRow->addWidget(new PaintedSample(
      QSize(220, 120),
      [](QPainter& p, const QfPalette& palette, const QRectF& r) {
        DropTargetPainter{palette.accent(), palette.selectionFill()}.paint(p, r);
      },
      shapes));
  shapeRow->addWidget(new PaintedSample(
      QSize(220, 120),
      [](QPainter& p, const QfPalette& palette, const QRectF& r) {
        p.fillRect(r, palette.panel().toQColor());
        // The band is wider than its sample on purpose: it starts at x = 40 and is 220 wide, so it
        // would end at 260, and the last 40 pixels are cut off by the 220-pixel box.
        RubberBandPainter{QRectF(40, 24, 220, 70), palette.accent()}.paint(p, r);
      },
      shapes));
  // One painter at three sizes, to show how the glyph scales with the size it is given.
  for (int side : {16, 32, 64}) {
    shapeRow->addWidget(new PaintedSample(
                            QSize(side, side),
                            [](QPainter& p, const QfPalette& palette, const QRectF& r) {
                              CloudGlyphPainter{palette.secondaryText()}.paint(p, r.size());
                            },
                            shapes),
                        0, Qt::AlignVCenter);
  }
  shapeRow->addStretch(1);
  // After five tracks row is 5, so this caption lands in row 5 and the shapes in row 6. Both span
  // the caption and track columns.
  grid->addWidget(
      caption(QStringLiteral("drop outline, rubber band (clipped), cloud glyphs"), section), row++,
      0, 1, 2);
  grid->addWidget(shapes, row++, 0, 1, 2);
  return section;
}

QWidget* placeholdersSection(QWidget* page) {
  auto* section = new QWidget(page);
  auto* row = new QHBoxLayout(section);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  // Seven rows of 28 pixels make 196, and 2 more for the frame's border give 198. Change the row
  // count in both places together.
  row->addWidget(framed(new SkeletonList(7), QSize(280, 7 * 28 + 2), section), 0, Qt::AlignTop);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 12, 12, 12);
  column->addWidget(new InspectorProperty(QStringLiteral("Name"), QStringLiteral("IMG_2041.jpg"),
                                          {}, true, content));
  // Only this property gets a handler; the other two pass an empty one, which shows both kinds
  // next to each other.
  column->addWidget(new InspectorProperty(
      QStringLiteral("Folder"), QStringLiteral("Trips 2024"), [] {}, false, content));
  column->addWidget(new InspectorProperty(
      QStringLiteral("Size"), QStringLiteral("4032 × 3024 · 2.4 MB"), {}, false, content));
  auto* holder = new QWidget(section);
  holder->setFixedSize(300, 220);
  auto* surface = new MgPopoverSurface(content, holder);
  // The holder has no layout, so the surface stays where it is put by hand. In the 300 by 220
  // holder this leaves 16 pixels free at the left and top, 24 at the right and 14 at the bottom.
  surface->setGeometry(16, 16, 260, 190);
  row->addWidget(holder, 0, Qt::AlignTop);
  row->addStretch(1);
  return section;
}

// Progress bars at rest at a few values, and a loading area of skeleton tiles.
QWidget* progressSection(QWidget* page) {
  auto* section = new QWidget(page);
  auto* row = new QHBoxLayout(section);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  auto* bars = new QWidget(section);
  auto* column = new QVBoxLayout(bars);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  for (double value : {0.0, 0.42, 1.0}) {
    auto* bar = new MgProgressBar(value, bars);
    bar->setFixedWidth(240);
    bar->setAccessibleLabel(QStringLiteral("Upload"));
    // Only %1 is replaced; the last percent sign stays as text. int() cuts off the fraction, and
    // the three values read 0%, 42% and 100%.
    bar->setAccessibleValueText(QStringLiteral("%1%").arg(int(value * 100)));
    column->addWidget(bar);
  }
  row->addWidget(bars, 0, Qt::AlignTop);

  auto* tiles = new QWidget;
  auto* grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(2);
  // Lays eight tiles out in two rows of four: tile 5, for example, goes to row 1, column 1.
  for (int i = 0; i < 8; ++i) grid->addWidget(new SkeletonBox(64, 64.0, 0, tiles), i / 4, i % 4);
  row->addWidget(new MgLoadingShimmer(tiles, QStringLiteral("Loading"), section), 0, Qt::AlignTop);
  row->addStretch(1);
  return section;
}

QWidget* noticesSection(QWidget* page) {
  auto* section = new QWidget(page);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* banners = new QWidget(section);
  // A fixed width keeps the banners' layout the same however wide the gallery window is.
  banners->setFixedWidth(720);
  auto* bannerColumn = new QVBoxLayout(banners);
  bannerColumn->setContentsMargins(0, 0, 0, 0);
  bannerColumn->setSpacing(8);
  bannerColumn->addWidget(new MgNoticeBanner(
      QStringLiteral("“Pictures” is unavailable. Connect "
                     "the drive or locate the folder."),
      QfIcons::warning, [] {}, QStringLiteral("Locate…"), [] {}, banners));
  // The action label and its callback are left out together here, to show a banner without the
  // extra action.
  bannerColumn->addWidget(new MgNoticeBanner(
      QStringLiteral("Hidden items stay out of the timeline."), QfIcons::info, [] {}, std::nullopt,
      nullptr, banners));
  column->addWidget(banners);

  auto* panels = new QWidget(section);
  auto* panelRow = new QHBoxLayout(panels);
  panelRow->setContentsMargins(0, 0, 0, 0);
  panelRow->setSpacing(16);
  const QSize box(340, 280);
  // The panels are created with the page as parent and then moved into their frames. The frames
  // are below the page too, so a panel is under the localization scope from its constructor on.
  panelRow->addWidget(framed(new LibraryEmptyPanel(
                                 false, [] {}, page),
                             box, panels));
  panelRow->addWidget(framed(new LibraryEmptyPanel(
                                 true, [] {}, page),
                             box, panels));
  panelRow->addWidget(framed(new LibraryFailedPanel([] {}, page), box, panels));
  panelRow->addStretch(1);
  column->addWidget(panels);

  auto* more = new QWidget(section);
  auto* moreRow = new QHBoxLayout(more);
  moreRow->setContentsMargins(0, 0, 0, 0);
  moreRow->setSpacing(16);
  // These buttons have no parent yet and go to a single empty state. A widget can have only one
  // parent, so the list must not be shared with a second one.
  const std::vector<QWidget*> actions{
      new MgButton(
          QStringLiteral("Add Folder…"), [] {}, MgButtonKind::primary),
      new MgButton(QStringLiteral("Learn more"), [] {})};
  moreRow->addWidget(
      framed(new MgEmptyState(QStringLiteral("No results"), std::nullopt, QfIcons::image, {}, page),
             QSize(260, 160), more));
  moreRow->addWidget(framed(new MgEmptyState(QStringLiteral("Nothing found"),
                                             QStringLiteral("No item matches the filters."),
                                             QfIcons::image, actions, page),
                            QSize(300, 240), more));
  moreRow->addWidget(
      framed(new SidebarEmptyHint(QStringLiteral("No albums yet."), page), QSize(220, 30), more), 0,
      Qt::AlignTop);
  moreRow->addStretch(1);
  column->addWidget(more);
  return section;
}

QWidget* dropSection(QWidget* page) {
  auto* section = new QWidget(page);
  auto* row = new QHBoxLayout(section);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  auto* filler = new PaintedSample(
      QSize(10, 10),
      [](QPainter& p, const QfPalette& palette, const QRectF& r) {
        p.fillRect(r, palette.background().toQColor());
      },
      nullptr);
  // The PaintedSample constructor fixed the size at 10 by 10. Resetting both limits undoes that,
  // so the filler can grow to fill the drop zone; without this it would stay a small square.
  filler->setMinimumSize(0, 0);
  filler->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  auto* zone = new MgFileDropZone(filler, QStringLiteral("Drop folders to add them to the library"),
                                  {}, section);
  zone->setFixedSize(420, 220);
  // Switches on the dragging look directly, so the overlay shows without a drag in progress.
  zone->setDragging(true);
  row->addWidget(zone);
  // Shows the target twice, first at rest and then hovered, each with a button of its own.
  for (bool hovered : {false, true}) {
    auto* target =
        new AlbumDropTarget(new MgButton(QStringLiteral("New Album"), [] {}), {}, section);
    target->setHovered(hovered);
    row->addWidget(target, 0, Qt::AlignTop);
  }
  row->addStretch(1);
  return section;
}

}  // namespace

// The localization scope has to be made before the sections: a panel built earlier would find no
// texts to read. The page is returned without a parent, so the caller takes it over.
QWidget* buildDisplayPage() {
  auto* page = new QWidget;
  // The panels read the app's texts, as they do in the library window.
  new l10n::LocalizationScope(page, l10n::appLocalizationDelegates(), l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(12);
  column->addWidget(heading(QStringLiteral("Painters"), page));
  column->addWidget(paintersSection(page));
  column->addSpacing(12);
  column->addWidget(
      heading(QStringLiteral("Placeholder list, inspector values, popover surface"), page));
  column->addWidget(placeholdersSection(page));
  column->addSpacing(12);
  column->addWidget(heading(QStringLiteral("Progress bars and loading shimmer"), page));
  column->addWidget(progressSection(page));

  column->addWidget(heading(QStringLiteral("Notices and empty panels"), page));
  column->addWidget(noticesSection(page));
  column->addSpacing(12);
  column->addWidget(heading(QStringLiteral("Drop targets (while dragging)"), page));
  column->addWidget(dropSection(page));
  // Spare height collects below the last section, so the sections keep their natural height at the
  // top.
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
