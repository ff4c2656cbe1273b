/*
 * Builds a gallery page that shows the kit's controls side by side in each interaction state,
 * followed by badges, a header bar and two sheets of the icon set. The state table is driven by
 * stateColumns(): its entries give the headings, and addStateRow() calls a row's factory once per
 * entry to fill the cells below. Hover, press and focus are set as preview states, so nothing
 * needs a real pointer, while disabled is expressed by building the control without a callback.
 * The sheets paint their icons directly instead of creating a widget for each.
 */
#include "app/core/enum_text.h"
#include "app/kit/mg/button.h"
#include "app/kit/qf/checkbox.h"
#include "app/kit/qf/close_button.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/header_bar.h"
#include "app/kit/qf/icon_button.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/radio.h"
#include "app/kit/qf/switch.h"
#include "app/kit/qf/typography.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

constexpr int kMargin = 24;

// Every member of the icon set at `size`, in the palette's icon colour, with its name when
// `named`.
class IconSheet : public QWidget {
 public:
  // Size and naming are fixed at construction; the cell measures are derived from them, and
  // sizeHint() and paintEvent() use the same ones, so the hint always matches what is drawn.
  IconSheet(double size, bool named) : size_(size), named_(named) {}

  QSize sizeHint() const override {
    const int count = static_cast<int>(core::enumValues<QfIcons>().size());
    // Rounds up so that a partly filled last row is counted: 33 icons in 32 columns give (33 + 31)
    // / 32 = 2 rows.
    const int rows = (count + columns() - 1) / columns();
    return QSize(columns() * cellWidth(), rows * cellHeight());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read at paint time, when the sheet sits in its page, rather than in the constructor, where
    // it has no parent yet.
    const QfColor color = QfPalette::iconColorOf(this);
    int i = 0;
    for (QfIcons icon : core::enumValues<QfIcons>()) {
      // Cells fill row by row. In the named sheet at 24 px, the icon with index 9 lands in column
      // 1 of row 1, at x = 176 and y = 36.
      const int x = (i % columns()) * cellWidth();
      const int y = (i / columns()) * cellHeight();
      paintQfIcon(p, QRectF(x, y, size_ + 8, cellHeight()), icon, size_, color, this);
      if (named_) {
        // At 24 px the name starts 38 px into the cell and is 176 - 24 - 18 = 134 px wide, so it
        // ends 4 px before the next cell.
        drawStyledText(p, QRectF(x + size_ + 14, y, cellWidth() - size_ - 18, cellHeight()),
                       core::enumName(icon), QfTypography::secondary12(this));
      }
      ++i;
    }
  }

 private:
  // Names need wide cells, hence fewer columns: the named sheet is 8 x 176 = 1408 px wide, the
  // unnamed one at 16 px is 32 x 28 = 896 px.
  int columns() const { return named_ ? 8 : 32; }
  int cellWidth() const { return named_ ? 176 : static_cast<int>(size_) + 12; }
  int cellHeight() const { return static_cast<int>(size_) + (named_ ? 12 : 10); }

  double size_;
  bool named_;
};

// One column of the state table. Enabled is kept apart from the preview states because it goes to
// the factory, before the control exists, while the preview is set on the finished control.
struct StateColumn {
  QString name;
  MgStates preview;
  bool enabled;
};

const std::vector<StateColumn>& stateColumns() {
  // Built on the first call and shared from then on. Headings and cells both follow this order, so
  // a state added here appears in each row under its own heading. Pressed includes hovered, as a
  // pointer that presses a control is also over it.
  static const std::vector<StateColumn> columns = {
      {QStringLiteral("normal"), {}, true},
      {QStringLiteral("hovered"), MgState::hovered, true},
      {QStringLiteral("pressed"), MgState::hovered | MgState::pressed, true},
      {QStringLiteral("focused"), MgState::focused, true},
      {QStringLiteral("disabled"), {}, false},
  };
  return columns;
}

// One row of the state table: the control's name, then the control in every state.
void addStateRow(QGridLayout* grid, int row, const QString& name,
                 const std::function<MgInteractive*(bool enabled)>& make) {
  // Column 0 holds the name, so the controls start at 1, just as the headings do.
  grid->addWidget(caption(name), row, 0);
  int column = 1;
  for (const StateColumn& state : stateColumns()) {
    // A new control for each state, since a widget can sit in one cell only.
    MgInteractive* control = make(state.enabled);
    control->setPreviewStates(state.preview);
    // With an alignment the control keeps its own size; without one the grid would stretch it to
    // the cell.
    grid->addWidget(control, row, column++, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// The member's drawing in a 16-pixel box, as icon buttons show it.
QfIconPicture picture16(QfIcons icon) {
  // Width and height are changed on this local value, which is then returned.
  QfIconPicture picture = QfAssetIcon(icon);
  picture.width = 16;
  picture.height = 16;
  return picture;
}

std::function<void()> noop() {
  // An empty lambda still makes a non-null std::function. That is what tells an enabled control
  // from a disabled one here, which is given nullptr.
  return [] {};
}

QWidget* controlsSection() {
  auto* section = new QWidget;
  auto* grid = new QGridLayout(section);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  int column = 1;
  // Leaves `column` one past the last state, at 6 for five states; the stretch at the end uses
  // that value.
  for (const StateColumn& state : stateColumns()) grid->addWidget(caption(state.name), 0, column++);

  int row = 1;
  // Runs over the enum itself, so a new button kind gets its row without a change here. The
  // running `row` moves the later rows down.
  for (MgButtonKind kind : core::enumValues<MgButtonKind>()) {
    addStateRow(grid, row++, QStringLiteral("MgButton %1").arg(core::enumName(kind)),
                [kind](bool enabled) -> MgInteractive* {
                  return new MgButton(QStringLiteral("Button"), enabled ? noop() : nullptr, kind);
                });
  }
  // This row shows what the constructor does not cover: the default-action look and a leading icon
  // are set afterwards.
  addStateRow(grid, row++, QStringLiteral("MgButton default action, icon"), [](bool enabled) {
    auto* button = new MgButton(QStringLiteral("Add folder"), enabled ? noop() : nullptr,
                                MgButtonKind::secondary);
    button->setDefaultAction(true);
    button->setLeadingIcon(QfIcons::folderPlus);
    return button;
  });
  addStateRow(grid, row++, QStringLiteral("QfIconButton filled"), [](bool enabled) {
    return new QfIconButton(picture16(QfIcons::settings2), QStringLiteral("Settings"),
                            enabled ? noop() : nullptr);
  });
  addStateRow(grid, row++, QStringLiteral("QfIconButton plain"), [](bool enabled) {
    // The last argument is what makes this button plain; the filled row above leaves it at its
    // default.
    return new QfIconButton(picture16(QfIcons::chevronLeft), QStringLiteral("Back"),
                            enabled ? noop() : nullptr, false);
  });
  for (bool value : {false, true}) {
    addStateRow(grid, row++, QStringLiteral("QfCheckbox %1").arg(value ? "on" : "off"),
                [value](bool enabled) {
                  // The empty std::function gives both branches a common type, which a lambda and
                  // nullptr would not have.
                  return new QfCheckbox(value, enabled ? [](bool) {} : std::function<void(bool)>(),
                                        QStringLiteral("Include videos"));
                });
  }
  for (bool chosen : {false, true}) {
    addStateRow(grid, row++, QStringLiteral("QfRadio %1").arg(chosen ? "chosen" : "not chosen"),
                [chosen](bool) {
                  // The button stands for the value 1 and is compared with the second number: 1
                  // against 1 gives the chosen row, 1 against 2 the other.
                  return new QfRadio(
                      1, chosen ? 1 : 2, [](QVariant) {}, QStringLiteral("Daily"));
                });
  }
  for (bool value : {false, true}) {
    addStateRow(grid, row++, QStringLiteral("QfSwitch %1").arg(value ? "on" : "off"),
                [value](bool enabled) {
                  return new QfSwitch(value, enabled ? [](bool) {} : std::function<void(bool)>(),
                                      QStringLiteral("Back up"));
                });
  }
  addStateRow(grid, row++, QStringLiteral("QfCloseButton"), [](bool enabled) {
    return new QfCloseButton(QStringLiteral("Close"), enabled ? noop() : nullptr);
  });
  // The first column without controls takes the spare width, so the table stays packed to the
  // left.
  grid->setColumnStretch(column, 1);
  return section;
}

QWidget* badgesAndBar() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* badges = new QHBoxLayout;
  badges->setSpacing(12);
  badges->addWidget(caption(QStringLiteral("QfCountBadge 7, 42, 120 of 99, 120 of 120")));
  badges->addWidget(new QfCountBadge(7, 99));
  badges->addWidget(new QfCountBadge(42, 99));
  // 120 lies above its limit of 99, while the next badge has 120 exactly at its limit, so the pair
  // shows both sides of the boundary.
  badges->addWidget(new QfCountBadge(120, 99));
  badges->addWidget(new QfCountBadge(120, 120));
  // Takes the spare width, which keeps the badges next to their caption.
  badges->addStretch(1);
  column->addLayout(badges);
  column->addWidget(caption(QStringLiteral("QfHeaderBar")));
  // The first list goes before the title and the second after it. Back uses the plain form and New
  // album the filled one, so both appear in a bar.
  column->addWidget(new QfHeaderBar(
      new GalleryText(QStringLiteral("Albums"), 14, 600),
      {new QfIconButton(picture16(QfIcons::chevronLeft), QStringLiteral("Back"), noop(), false)},
      {new QfIconButton(picture16(QfIcons::plus), QStringLiteral("New album"), noop()),
       new QfCloseButton(QStringLiteral("Close"), noop())}));
  return box;
}

}  // namespace

QWidget* buildControlsPage() {
  // The page is returned without a parent, so the caller takes ownership. Widgets added to its
  // layout become its children and go with it.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(12);
  column->addWidget(heading(QStringLiteral("Controls")));
  column->addWidget(controlsSection());
  column->addWidget(badgesAndBar());
  column->addSpacing(12);
  column->addWidget(heading(QStringLiteral("Icons at 24 px")));
  column->addWidget(new IconSheet(24, true));
  column->addSpacing(12);
  column->addWidget(heading(QStringLiteral("Icons at 16 px")));
  column->addWidget(new IconSheet(16, false));
  // Spare height collects below the last sheet instead of spreading the sections apart.
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
