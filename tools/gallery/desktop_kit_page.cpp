/*
 * Builds a gallery page for the desktop parts of the kit: a table of controls by state, status
 * bars and small painted parts, loading skeletons, and a main layout with all three panes filled.
 * The table calls a factory per state, as a widget can stand in one cell only, and gives disabled
 * controls no callback. Shimmer is shown through ShimmerHost, which reads its colours when it
 * appears, and stillAnimation(), which holds the sweep at its middle so that a picture of the page
 * comes out the same each time. Texts and counts are fixed samples.
 */
#include "app/kit/mg/account_chip.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/panel.h"
#include "app/kit/mg/picker_row.h"
#include "app/kit/mg/scroll_label_bubble.h"
#include "app/kit/mg/selection_fill_painter.h"
#include "app/kit/mg/shimmer_scope.h"
#include "app/kit/mg/sidebar_frame.h"
#include "app/kit/mg/skeleton_box.h"
#include "app/kit/mg/status_bar.h"
#include "app/kit/mg/status_item.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/shell/window/main_layout.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

constexpr int kMargin = 24;

// A box painted by the selection fill painter of its palette.
class SelectionFillSample : public QWidget {
 public:
  // The widget has neither a layout nor a size hint of its own, so without a fixed size a layout
  // could squeeze it to nothing.
  SelectionFillSample() { setFixedSize(160, 32); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QfPalette& palette = QfPalette::of(this);
    // The painter is made anew on each paint from the current palette, so a change of palette
    // shows at the next repaint. The text is drawn after the fill, or it would be covered.
    SelectionFillPainter{palette.accent(), palette.selectionFill()}.paint(p, rect());
    drawStyledText(p, QRectF(rect()).adjusted(12, 0, 0, 0), QStringLiteral("Selected row"),
                   QfTypography::body14(this));
  }
};

// One column of the state table. Selected is separate from the preview states because the control
// has its own setter for it, which lets the two be combined, as in "selected, pressed".
struct StateColumn {
  const char* name;
  MgStates preview;
  bool enabled;
  bool selected;
};

// The order here is the order of the columns, for the headings and for each row alike. Disabled
// carries no preview state: it comes from the missing callback.
const StateColumn kStates[] = {
    {"normal", {}, true, false},
    {"hovered", MgState::hovered, true, false},
    {"pressed", MgState::hovered | MgState::pressed, true, false},
    {"selected", {}, true, true},
    {"selected, pressed", MgState::pressed, true, true},
    {"focused", MgState::focused, true, false},
    {"disabled", {}, false, false},
};

QWidget* controlsSection() {
  auto* section = new QWidget;
  auto* grid = new QGridLayout(section);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  int column = 1;
  // With seven states `column` ends at 8, the first column without a control, which receives the
  // stretch at the end.
  for (const StateColumn& state : kStates) grid->addWidget(caption(state.name), 0, column++);
  // Captures the grid by reference, which holds because the lambda is used only inside this
  // function. Rows are numbered by the caller, from 1, as row 0 has the headings.
  const auto addRow = [&](int row, const QString& name,
                          const std::function<MgInteractive*(bool enabled)>& make) {
    grid->addWidget(caption(name), row, 0);
    int c = 1;
    for (const StateColumn& state : kStates) {
      // The factory learns only whether the control is enabled; selection and preview are laid
      // over the finished control, so the factories need not know the states.
      MgInteractive* control = make(state.enabled);
      control->setSelected(state.selected);
      control->setPreviewStates(state.preview);
      // The alignment keeps a control at its own size in a cell widened by a longer heading.
      grid->addWidget(control, row, c++, Qt::AlignLeft | Qt::AlignVCenter);
    }
  };
  addRow(1, QStringLiteral("MgIconButton"), [](bool enabled) {
    return new MgIconButton(QfIcons::panelLeft, QStringLiteral("Sidebar"),
                            enabled ? std::function<void()>([] {}) : nullptr);
  });
  addRow(2, QStringLiteral("MgPickerRow"), [](bool enabled) {
    auto* row = new MgPickerRow(nullptr, QStringLiteral("Holidays"), std::nullopt,
                                enabled ? std::function<void()>([] {}) : nullptr);
    // The same width as in the row below, so the two picker rows differ in their subtitle alone.
    row->setFixedWidth(130);
    return row;
  });
  addRow(3, QStringLiteral("MgPickerRow, subtitle"), [](bool enabled) {
    auto* row = new MgPickerRow(nullptr, QStringLiteral("Holidays"), QStringLiteral("120 items"),
                                enabled ? std::function<void()>([] {}) : nullptr);
    row->setFixedWidth(130);
    return row;
  });
  addRow(4, QStringLiteral("MgAccountChip"), [](bool enabled) {
    // This callback takes a point, unlike the others, so its function type is written out
    // separately.
    auto* chip = new MgAccountChip(QStringLiteral("Ana Lima"), QStringLiteral("Backup on"),
                                   enabled ? std::function<void(QPoint)>([](QPoint) {}) : nullptr);
    chip->setFixedWidth(150);
    return chip;
  });
  addRow(5, QStringLiteral("MgStatusItem, tap"), [](bool enabled) {
    auto* item = new MgStatusItem(QStringLiteral("1,204 items"));
    item->setIcon(QfIcons::image);
    // The item has no callback in its constructor; the disabled column is made by leaving the tap
    // handler unset.
    if (enabled) item->setOnTap([] {});
    return item;
  });
  grid->setColumnStretch(column, 1);
  return section;
}

QWidget* barsSection() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(caption(QStringLiteral("MgStatusBar: leading, trailing, progress 0.4")));
  auto* progress = new MgStatusItem(QStringLiteral("Uploading 482 of 1,204"));
  progress->setLive(true);
  auto* bar = new MgStatusBar({new MgStatusItem(QStringLiteral("1,204 items")),
                               new MgStatusItem(QStringLiteral("3 selected"))},
                              {progress, new MgStatusItem(QStringLiteral("12 GB free"))},
                              QStringLiteral("Status"));
  // A share of 1, so this bar shows progress a little under half way.
  bar->setProgress(0.4);
  bar->setFixedWidth(720);
  column->addWidget(bar);
  column->addWidget(caption(QStringLiteral("MgStatusBar: no trailing items, progress 1.3")));
  auto* full = new MgStatusBar({new MgStatusItem(QStringLiteral("Scan finished"))}, {},
                               QStringLiteral("Status"));
  // Lies beyond a full share of 1, so this bar shows what the kit makes of an overshoot. Its width
  // equals that of the bar above, which makes the two comparable.
  full->setProgress(1.3);
  full->setFixedWidth(720);
  column->addWidget(full);

  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  row->addWidget(caption(QStringLiteral("SelectionFillPainter")));
  row->addWidget(new SelectionFillSample);
  row->addWidget(caption(QStringLiteral("Scrollbar label")));
  // The bubble is placed by setGeometry() and not by a layout, so it needs a host of fixed size
  // that can take its place in the row.
  auto* bubbleHost = new QWidget;
  bubbleHost->setFixedSize(140, 36);
  auto* bubble = new MgScrollLabelBubble(bubbleHost);
  bubble->setText(QStringLiteral("Mar 2024"));
  // The text is set before the size is asked for, and 140 is the width of the host. The bubble
  // then sits 4 px below the host's top edge.
  bubble->setGeometry(QRect(QPoint(0, 4), bubble->sizeFor(140)));
  // Ends the fade at once; otherwise a picture taken early could catch the bubble half
  // transparent.
  bubble->finishFadeIn();
  row->addWidget(bubbleHost);
  row->addStretch(1);
  column->addLayout(row);
  return box;
}

// The kit's loading list: a 16 x 16 box, 8 px, and a 10 px bar of a share of the row.
QWidget* loadingList(int rows, int width) {
  // Uneven shares make the bars look like lines of text. They repeat after six rows, and being
  // fixed they give the same list on each run.
  static const double kShares[] = {0.72, 0.5, 0.86, 0.6, 0.4, 0.78};
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(12);
  for (int i = 0; i < rows; ++i) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new SkeletonBox(16, 16.0));
    // The 40 px are what else the row holds: two margins of 8, the 16 px box and the gap of 8. A
    // width of 260 leaves 220, so the first bar is 220 x 0.72 = 158.4 px long. The bars follow the
    // width passed in, not the width the list is given later.
    line->addWidget(new SkeletonBox(10, (width - 40) * kShares[i % 6]));
    // Takes the rest of the line, so the box and bar stay together at the left.
    line->addStretch(1);
    column->addLayout(line);
  }
  column->addStretch(1);
  return list;
}

// Holds `child` under a shimmer scope in the palette's painted track and highlight colours,
// which it reads each time it shows (by then it sits in the themed page).
class ShimmerHost : public QWidget {
 public:
  // The animation is borrowed: the host does not delete it, so its owner has to keep it for as
  // long as the host may show.
  ShimmerHost(QWidget* child, QVariantAnimation* animation) : animation_(animation) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child);
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Show) {
      const QfPalette& palette = QfPalette::of(this);
      // Runs on each show, so colours from an earlier palette are replaced when the page is shown
      // again.
      ShimmerScope::install(this,
                            {animation_, palette.paintedTrack(), palette.paintedHighlight(), this});
    }
    // The event is passed on in each case, as the base class does its own work for a show too.
    return QWidget::event(event);
  }

 private:
  QVariantAnimation* animation_;
};

QWidget* skeletonGrid() {
  auto* area = new QWidget;
  auto* grid = new QGridLayout(area);
  // Three rows of six 72 px boxes, with gaps of 6 and margins of 12, come to 486 x 252 px: 432 +
  // 30 + 24 across and 216 + 12 + 24 down.
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setSpacing(6);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 6; ++c) grid->addWidget(new SkeletonBox(72, 72.0), r, c);
  }
  return area;
}

// An animation held still at the middle of its sweep, so that a grab shows the band.
QVariantAnimation* stillAnimation(QObject* owner) {
  auto* animation = new QVariantAnimation(owner);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // Must come before the current time, which Qt limits to the duration: with the default of 250
  // ms, 750 would be cut to 250.
  animation->setDuration(1500);
  // 750 of 1500 ms on the default linear curve gives the value 0.5. The animation is never
  // started, so no timer moves it on.
  animation->setCurrentTime(750);
  return animation;
}

QWidget* skeletonSection() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  // Owned by the box, which also holds the host that uses it. The list on the left has no scope
  // and does not take part.
  QVariantAnimation* animation = stillAnimation(box);

  auto* flat = new QVBoxLayout;
  flat->addWidget(caption(QStringLiteral("SkeletonBox without a scope")));
  // The comparison case: skeleton boxes outside a scope, beside the same kind of boxes under one.
  flat->addWidget(loadingList(6, 260));
  row->addLayout(flat);

  auto* shimmer = new QVBoxLayout;
  shimmer->addWidget(caption(QStringLiteral("ShimmerScope over a grid, t = 0.5")));
  shimmer->addWidget(new ShimmerHost(skeletonGrid(), animation));
  row->addLayout(shimmer);
  row->addStretch(1);
  return box;
}

QWidget* panesSection() {
  // The sidebar gets live rows with empty callbacks, so they look enabled although a click does
  // nothing.
  auto* sidebar = new MgSidebarFrame(
      {new MgPickerRow(nullptr, QStringLiteral("Timeline"), std::nullopt, [] {}),
       new MgPickerRow(nullptr, QStringLiteral("Favourites"), std::nullopt, [] {}),
       new MgPickerRow(nullptr, QStringLiteral("Albums"), std::nullopt, [] {})},
      new MgAccountChip(QStringLiteral("Ana Lima"), QStringLiteral("Backup on"), [](QPoint) {}),
      true, [] {}, QStringLiteral("Sidebar"));
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  // The stretch factor of 1 gives the list the spare height and holds the status bar at the
  // bottom. The animation belongs to `content`, so it goes with the pane.
  contentColumn->addWidget(new ShimmerHost(loadingList(5, 480), stillAnimation(content)), 1);
  contentColumn->addWidget(new MgStatusBar({new MgStatusItem(QStringLiteral("1,204 items"))},
                                           {new MgStatusItem(QStringLiteral("12 GB free"))},
                                           QStringLiteral("Status")));
  auto* inspectorBody = new QWidget;
  auto* inspectorColumn = new QVBoxLayout(inspectorBody);
  inspectorColumn->setContentsMargins(0, 0, 0, 0);
  // This pane has its own animation, owned by the inspector's body, so neither pane depends on the
  // other's lifetime.
  inspectorColumn->addWidget(new ShimmerHost(loadingList(4, 300), stillAnimation(inspectorBody)));
  auto* inspector = new MgPanel(
      QStringLiteral("Info"), [] {}, inspectorBody);
  auto* layout = new shell::MainLayout(sidebar, content, inspector, {240, 300, true, true}, {});
  // Fixed, so the panes are laid out in the same space each time, whatever the size of the page
  // around them.
  layout->setFixedSize(1180, 320);
  return layout;
}

}  // namespace

QWidget* buildDesktopKitPage() {
  // Returned without a parent: the caller takes ownership, and the sections added below become
  // children of the page. Their palette lookups wait for paint or show, by which time the page can
  // have its theme.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(12);
  column->addWidget(heading(QStringLiteral("Desktop kit")));
  column->addWidget(controlsSection());
  column->addSpacing(8);
  column->addWidget(barsSection());
  column->addSpacing(8);
  column->addWidget(heading(QStringLiteral("Skeletons")));
  column->addWidget(skeletonSection());
  column->addSpacing(8);
  column->addWidget(heading(QStringLiteral("Main layout: sidebar, content, inspector")));
  column->addWidget(panesSection());
  // Gathers spare height at the bottom, so the sections keep their distances on a tall page.
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
