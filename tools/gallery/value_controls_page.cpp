/*
 * Builds a gallery page that shows value-editing controls in fixed states: sliders and zoom,
 * inline editing and dropdowns, and a settings layout on a surface drawn like a dialog. The page
 * builder stacks a heading and a section for each group, and each section function creates its own
 * box, fills the layout and returns it. The samples are static: their handlers are empty lambdas,
 * so nothing on the page reacts to a change reported by a control. The rows mix ordinary values
 * with edge cases such as a position past the end, a zero duration and a value that no option
 * carries.
 */
#include "app/kit/mg/button.h"
#include "app/kit/mg/dropdown.h"
#include "app/kit/mg/inline_editable.h"
#include "app/kit/mg/media_slider.h"
#include "app/kit/mg/settings_layout.h"
#include "app/kit/mg/zoom_control.h"
#include "app/kit/mg/zoom_stepper.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/typography.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace vellora::gallery {

using namespace vellora::kit;
using namespace std::chrono_literals;

namespace {

constexpr int kMargin = 24;

// A row of a grid: a caption on the left, the sample on the right.
void addRow(QGridLayout* grid, const QString& text, QWidget* sample) {
  // Read once, before anything is added: the caption already raises the count, so a second call
  // would put the sample one row lower. Qt reports one row for an empty grid, so the first pair
  // lands in row 1 and the next ones in 2, 3 and so on.
  const int row = grid->rowCount();
  grid->addWidget(caption(text), row, 0, Qt::AlignVCenter);
  grid->addWidget(sample, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

MgMediaSlider* slider(MgMediaSlider::Duration position, MgMediaSlider::Duration duration,
                      Qt::LayoutDirection direction, QWidget* parent) {
  // Position and duration go to the control as given, without clamping, so the edge-case rows
  // below show how the control itself deals with them.
  auto* s = new MgMediaSlider({.position = position,
                               .duration = duration,
                               .onChanged = [](MgMediaSlider::Duration) {},
                               .label = QStringLiteral("Position")},
                              parent);
  // Set on the slider itself, so the sample keeps this direction whatever the page or the
  // application uses.
  s->setLayoutDirection(direction);
  s->setFixedWidth(320);
  return s;
}

QWidget* slidersSection(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(4);
  // 1:00 of 3:20 is 60 s of 200 s, or 30 % of the length. Being well off the middle, it makes the
  // mirrored row below easy to tell from this one.
  addRow(grid, QStringLiteral("Media slider at 1:00 of 3:20"),
         slider(60s, 200s, Qt::LeftToRight, box));
  addRow(grid, QStringLiteral("Right to left"), slider(60s, 200s, Qt::RightToLeft, box));
  // 300 s on a length of 200 s is 150 %, a position that a plain ratio would place outside the
  // track.
  addRow(grid, QStringLiteral("Position past the end"), slider(300s, 200s, Qt::LeftToRight, box));
  // With both values at zero there is no ratio to form, so this row covers the case where a
  // division by the duration would fail.
  addRow(grid, QStringLiteral("No duration (disabled)"), slider(0s, 0s, Qt::LeftToRight, box));
  // The index counts from 0, so 2 is the third of five steps, as the caption says.
  addRow(grid, QStringLiteral("Zoom stepper, step 3 of 5"),
         new MgZoomStepper({.count = 5, .index = 2, .onChanged = [](int) {}}, box));
  // Makes one zoom control per call, so that the two rows differ in nothing but the index. With a
  // count of 5 the ends are 0 and 4, where one of the two directions has no further step.
  const auto zoom = [box](int index) {
    return new MgZoomControl({.count = 5,
                              .index = index,
                              .onChanged = [](int) {},
                              .stepperLabel = QStringLiteral("Zoom"),
                              .minusTooltip = QStringLiteral("Zoom Out"),
                              .minusShortcut = PlatformShortcut(Qt::Key_Minus),
                              .plusTooltip = QStringLiteral("Zoom In"),
                              .plusShortcut = PlatformShortcut(Qt::Key_Equal)},
                             box);
  };
  addRow(grid, QStringLiteral("Zoom control, first step"), zoom(0));
  addRow(grid, QStringLiteral("Zoom control, last step"), zoom(4));
  // Column 2 holds nothing. Its stretch takes the spare width, so captions and samples stay
  // together at the left instead of spreading over the page.
  grid->setColumnStretch(2, 1);
  return box;
}

QWidget* editSection(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  // Makes a field whose value also serves as its label. It is called twice with the same text, so
  // the resting and the editing state can be compared directly.
  const auto editable = [box](const QString& value) {
    // No colour in the style: the text takes its palette's where it is shown.
    QfTextStyle style = QfTypography::style(box, 17, std::nullopt, 600);
    // Drops any colour that the style lookup filled in. The box hangs under a page that has no
    // parent yet, so a colour fixed here could come from another palette than the one the page is
    // shown in.
    style.color.reset();
    auto* e = new MgInlineEditable(
        {.value = value, .onSubmitted = [](const QString&) {}, .textStyle = style, .label = value},
        box);
    e->setFixedWidth(240);
    return e;
  };
  addRow(grid, QStringLiteral("Inline editable"), editable(QStringLiteral("Summer in Lisbon")));
  MgInlineEditable* editing = editable(QStringLiteral("Summer in Lisbon"));
  // Editing starts before the field is placed in the grid or shown, so the row is already in that
  // state when it first appears.
  editing->startEditing();
  addRow(grid, QStringLiteral("While editing"), editing);

  // The value byName is left out of the options below on purpose: the row for a missing option
  // needs a valid enum value that the list does not contain.
  enum class Order { newest, oldest, byName };
  const std::vector<MgDropdownOption<Order>> options = {
      {Order::newest, QStringLiteral("Newest first")},
      {Order::oldest, QStringLiteral("Oldest first")}};
  addRow(grid, QStringLiteral("Dropdown"),
         new MgDropdown<Order>(
             {.value = Order::oldest, .options = options, .onChanged = [](const Order&) {}}, box));
  addRow(grid, QStringLiteral("No matching option"),
         new MgDropdown<Order>(
             {.value = Order::byName, .options = options, .onChanged = [](const Order&) {}}, box));
  // The handler is left out here, not given as an empty lambda as in the rows above; that absence
  // is what sets this sample apart.
  addRow(grid, QStringLiteral("Disabled (no handler)"),
         new MgDropdown<Order>({.value = Order::newest, .options = options}, box));
  grid->setColumnStretch(2, 1);
  return box;
}

// The settings dialog's surface without its route: the theme's dialog fill and radius.
class DialogSurface : public QWidget {
 public:
  explicit DialogSurface(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Looked up at each paint, so a changed theme takes effect with the next repaint. Without a
    // theme, or with one that has no dialog part, the radius falls back to 12 and the fill to the
    // palette's background.
    const QfThemeData* theme = QfThemeScope::themeOf(this);
    const double radius = theme && theme->dialog ? theme->dialog->radius : 12;
    const QfColor fill =
        theme && theme->dialog ? theme->dialog->fill : QfPalette::of(this).background();
    painter.setPen(QPen(QfPalette::of(this).divider().toQColor(), 1));
    painter.setBrush(fill.toQColor());
    // A 1 px pen is centred on its path, so the rectangle is inset by half a pixel. At 720 wide
    // the path runs from 0.5 to 719.5 and the line covers the outermost pixels fully; without the
    // inset, half of it would fall outside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
};

QWidget* settingsSection(QWidget* parent) {
  auto* surface = new DialogSurface(parent);
  // The same number as the fallback radius in paintEvent; change the two together.
  surface->setProperty(kMgClipRadiusProperty, 12.0);
  surface->setFixedSize(720, 400);
  auto* fill = new QVBoxLayout(surface);
  fill->setContentsMargins(0, 0, 0, 0);
  // Created without a parent, like the footer below; both are handed to the settings layout
  // through its content and footer fields.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(caption(QStringLiteral("Timeline order, thumbnails and badges.")));
  enum class Size { small, large };
  // The left alignment keeps the dropdown at its own width; without it the column would stretch it
  // across the page.
  column->addWidget(new MgDropdown<Size>({.value = Size::small,
                                          .options = {{Size::small, QStringLiteral("Small")},
                                                      {Size::large, QStringLiteral("Large")}},
                                          .onChanged = [](const Size&) {}}),
                    0, Qt::AlignLeft);
  auto* footer = new MgButton(
      QStringLiteral("Update"), [] {}, MgButtonKind::primary);
  // The selected id has to equal the id of one of the sections, here the second. The privacy entry
  // is the one that is switched off, so the list shows a selected, a normal and a disabled entry
  // together.
  auto* layout =
      new MgSettingsLayout({.title = QStringLiteral("Settings"),
                            .sections = {{.id = QStringLiteral("appearance"),
                                          .label = QStringLiteral("Appearance"),
                                          .icon = QfIcons::colorDesignProfile},
                                         {.id = QStringLiteral("gallery"),
                                          .label = QStringLiteral("Gallery"),
                                          .icon = QfIcons::image},
                                         {.id = QStringLiteral("folders"),
                                          .label = QStringLiteral("Folders"),
                                          .icon = QfIcons::folder},
                                         {.id = QStringLiteral("privacy"),
                                          .label = QStringLiteral("Privacy (unavailable)"),
                                          .icon = QfIcons::lock,
                                          .enabled = false},
                                         {.id = QStringLiteral("more"),
                                          .label = QStringLiteral("More"),
                                          .icon = QfIcons::info}},
                            .selectedId = QStringLiteral("gallery"),
                            .onSelect = [](const QString&) {},
                            .content = page,
                            .footer = footer,
                            .onClose = [] {}});
  fill->addWidget(layout);
  return surface;
}

}  // namespace

// The page is returned without a parent, so the caller takes it over. The final stretch collects
// spare height at the bottom and keeps the sections at their natural height.
QWidget* buildValueControlsPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(12);
  column->addWidget(heading(QStringLiteral("Media slider and zoom")));
  column->addWidget(slidersSection(page));
  column->addSpacing(12);
  column->addWidget(heading(QStringLiteral("Inline editing and dropdowns")));
  column->addWidget(editSection(page));
  column->addSpacing(12);
  column->addWidget(heading(QStringLiteral("Settings layout in its dialog frame")));
  column->addWidget(settingsSection(page));
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
