/*
 * Builds a page with a sidebar, a folder tree, a month calendar and a shortcuts sheet, set side by
 * side in three columns. A function per sample returns a widget without a parent, and the page's
 * layouts take it over. The tree and the calendar respond to clicks, so their state lives on the
 * heap, outlasts the function that made it and is released when their widget is destroyed. The
 * sidebar's rows have empty actions, and its hovered and focused looks are set by hand.
 */
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/search_field.h"
#include "app/kit/mg/shortcuts_sheet.h"
#include "app/kit/mg/sidebar_header.h"
#include "app/kit/mg/sidebar_item.h"
#include "app/kit/mg/sidebar_section.h"
#include "app/kit/mg/tree_view.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/month_calendar.h"
#include "app/kit/qf/month_calendar_view.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "tools/gallery/gallery_pages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <map>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

constexpr int kMargin = 24;

// Fixes its height but not its width, which the surrounding layout gives. It passes no colour to
// the style and so leaves that choice to QfTypography.
class Caption : public QWidget {
 public:
  Caption(QString text, double size, int weight)
      : text_(std::move(text)), size_(size), weight_(weight) {
    setFixedHeight(static_cast<int>(size * 2));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawStyledText(p, rect(), text_, QfTypography::style(this, size_, std::nullopt, weight_));
  }

 private:
  QString text_;
  double size_;
  int weight_;
};

// A column filled with the panel colour, as the sidebar shows it.
class PanelColumn : public QWidget {
 public:
  // The fixed width keeps the column from stretching when the window grows, so long labels have to
  // cope with the space they get.
  explicit PanelColumn(int width) { setFixedWidth(width); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The temporary painter ends with this statement, before the handler returns. The colour is
    // looked up at each paint and so follows the theme in force.
    QPainter(this).fillRect(rect(), QfPalette::of(this).panel().toQColor());
  }
};

// The action is an empty function, not an unset one: choosing the entry does nothing, but the item
// does have an action. Labels are read as UTF-8, so they may hold accented letters.
AppMenuItem menuItem(const char* label) {
  AppMenuItem item;
  item.label = QString::fromUtf8(label);
  item.action = [] {};
  return item;
}

QWidget* sidebarSample() {
  auto* panel = new PanelColumn(248);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(0);

  // Designated initialisers must keep the order in which the fields are declared, and fields left
  // out take their defaults. That is how rows with and without a count, an icon or a tooltip come
  // from one type.
  auto* timeline = new MgSidebarItem({.label = QStringLiteral("Timeline"),
                                      .icon = QfIcons::timeline,
                                      .count = 1234,
                                      .selected = true,
                                      .onTap = [] {}});
  auto* favourites = new MgSidebarItem(
      {.label = QStringLiteral("Favourites (hovered)"), .icon = QfIcons::heart, .onTap = [] {}});
  // Shows the hovered look without a pointer over the row, so a grabbed picture has it too.
  favourites->setPreviewStates(MgState::hovered);
  auto* videos = new MgSidebarItem({.label = QStringLiteral("Videos"),
                                    .icon = QfIcons::videoCamera,
                                    .count = 42,
                                    .onTap = [] {},
                                    .tooltip = QStringLiteral("Every video in the library")});
  auto* focused = new MgSidebarItem(
      {.label = QStringLiteral("Hidden (focus ring)"), .icon = QfIcons::eyeCross, .onTap = [] {}});
  focused->setPreviewStates(MgState::focused);
  column->addWidget(new MgSidebarSection(QStringLiteral("Library"),
                                         {timeline, favourites, videos, focused}, false));

  // The long name shares a 248-pixel column with an icon and a four-digit count, which shows how
  // the row behaves when its text runs out of room.
  auto* trip = new MgSidebarItem({.label = QStringLiteral("A long album name that does not fit"),
                                  .icon = QfIcons::album,
                                  .count = 5000,
                                  .onTap = [] {},
                                  .menuItems = {menuItem("Rename"), menuItem("Remove")}});
  auto* add = new MgIconButton(QfIcons::plus, QStringLiteral("New album"), [] {});
  column->addWidget(new MgSidebarSection(QStringLiteral("Albums"), {trip}, true, add));

  auto* shared = new MgSidebarSection(
      QStringLiteral("Collapsed section"),
      {new MgSidebarItem({.label = QStringLiteral("Hidden row"), .onTap = [] {}})}, true);
  // Collapsed after it has been given a row, so that there is something to hide.
  shared->setCollapsed(true);
  column->addWidget(shared);
  // With no rows at all, the section consists of its header, whose toggle then gets the hovered
  // look.
  auto* hovered = new MgSidebarSection(QStringLiteral("Hovered header"), {}, true);
  hovered->header()->toggle()->setPreviewStates(MgState::hovered);
  column->addWidget(hovered);
  column->addWidget(new MgSidebarHeader(QStringLiteral("Static header"), false, {}));
  // Takes the height left over, so the sections stay together at the top.
  column->addStretch(1);
  return panel;
}

// A folder row's content: the folder icon and the name.
class FolderLabel : public QWidget {
 public:
  // Also called on labels reused for another folder; without update() the old name would stay on
  // screen until something else caused a repaint.
  void setName(QString name) {
    name_ = std::move(name);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintQfIcon(p, QRectF(0, 0, 16, height()), QfIcons::folder, 16, QfPalette::of(this).icon(),
                this);
    // The text starts 8 pixels after the 16-pixel icon and gets the rest of the width: in a row
    // 200 wide that is 176. Longer names end in an ellipsis.
    drawStyledText(p, QRectF(24, 0, width() - 24, height()), name_,
                   QfTypography::body14(this).withEllipsis());
  }

 private:
  QString name_;
};

// The folder tree of the sample, with its own expansion and selection.
struct FolderTreeSample {
  // Folders are known by name alone, so a name must not occur twice in the tree. A folder without
  // an entry here, such as Downloads, has no children.
  std::map<QString, std::vector<QString>> children{
      {"Pictures", {"Holidays", "Family", "Screenshots"}},
      {"Holidays", {"2024 Lisbon", "2025 Kyoto", "2026 Reykjavík"}},
      {"Family", {"Birthdays", "School"}},
      {"Videos", {"Drone"}}};
  QSet<QString> expanded{"Pictures", "Holidays"};
  // Null until treeSample has made the view. The handlers for expansion and selection use it
  // without a check, so they must not run earlier.
  MgTreeView<QString>* tree = nullptr;
};

QWidget* treeSample() {
  // Made on the heap because the callbacks below capture this pointer and run long after the
  // function has returned.
  auto* sample = new FolderTreeSample;
  MgTreeView<QString>::Config config;
  config.roots = {"Pictures", "Videos", "Downloads"};
  config.childrenOf = [sample](const QString& node) {
    // Uses find because operator[] would add an empty entry to the map for each leaf asked about.
    // The children are returned as a copy, and a leaf gives an empty list.
    const auto it = sample->children.find(node);
    return it == sample->children.end() ? std::vector<QString>{} : it->second;
  };
  config.isExpanded = [sample](const QString& node) { return sample->expanded.contains(node); };
  // The set is changed before rebuild(), since the view learns through isExpanded which folders
  // are open; the other way round it would draw the old state.
  config.onExpandedChanged = [sample](const QString& node, bool open) {
    if (open) {
      sample->expanded.insert(node);
    } else {
      sample->expanded.remove(node);
    }
    sample->tree->rebuild();
  };
  config.rowBuilder = [](const MgTreeRow<QString>& row, QWidget* recycled) -> QWidget* {
    // A null or differently typed widget fails the cast and leads to a new label. A label that can
    // be reused still carries its former row's name, so the name is set in both cases.
    auto* label = dynamic_cast<FolderLabel*>(recycled);
    if (!label) label = new FolderLabel;
    label->setName(row.node);
    return label;
  };
  // Lies under Pictures and Holidays, which both start open, so the selection is in an open branch
  // from the start.
  config.selected = QStringLiteral("2025 Kyoto");
  // Passes the picked folder back to the view as its selection; the sample keeps no copy of it.
  config.onSelect = [sample](const QString& node) { sample->tree->setSelected(node); };
  config.label = QStringLiteral("Folders");
  auto* panel = new PanelColumn(248);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 4, 0, 4);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // Placed inside the scrolled content, so the header moves away with the rows when the tree is
  // scrolled.
  rows->addWidget(new MgSidebarHeader(QStringLiteral("Folders"), false, {}));
  // Made after the callbacks have been filled in, because the configuration is handed over here.
  // Storing the pointer is what lets the handlers reach the view.
  sample->tree = new MgTreeView<QString>(config);
  rows->addWidget(sample->tree);
  rows->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll);
  // Comes to 316 pixels, the outer 4s being the layout's margins. Nine folders are showing at
  // first; opening Family adds two more, and whatever no longer fits scrolls.
  panel->setFixedHeight(4 + 28 + 10 * 28 + 4);
  // Ties the sample's life to the panel's. Nothing else frees it, as the callbacks hold a bare
  // pointer.
  QObject::connect(panel, &QObject::destroyed, [sample] { delete sample; });
  return panel;
}

// The month calendar as the library shows it: a month with marked days, today enabled as the
// last day, another day selected; paging and picking move the sample itself.
QWidget* calendarSample() {
  const QfColor blue = QfColor::fromArgb32(0xFF3B82F6);
  const QfColor amber = QfColor::fromArgb32(0xFFF59E0B);
  const QfColor green = QfColor::fromArgb32(0xFF10B981);
  // One shared object holds the calendar's state: the callbacks below change it and then pass it
  // to the calendar again.
  auto settings = std::make_shared<QfMonthCalendarSettings>();
  settings->weekFirstDay = QfWeekFirstDay::monday;
  settings->displayedMonth = QDateTime(QDate(2026, 6, 1), QTime(0, 0));
  settings->selectedDate = QDateTime(QDate(2026, 6, 10), QTime(0, 0));
  settings->today = QDateTime(QDate(2026, 6, 17), QTime(9, 0));
  // Taken from today, so the two move together if the sample's date is changed; 18 June and later
  // lie past the last date.
  settings->lastDate = settings->today;
  settings->localeName = QStringLiteral("en");
  // An empty colour list still enters the day as marked. The other entries cover two colours, five
  // colours with repeats, and a day in May, outside the month shown first.
  settings->markers.insert(QDate(2026, 6, 3), {});
  settings->markers.insert(QDate(2026, 6, 10), {});
  settings->markers.insert(QDate(2026, 6, 12), {blue, amber});
  settings->markers.insert(QDate(2026, 6, 16), {blue, amber, green, blue, amber});
  settings->markers.insert(QDate(2026, 5, 30), {});
  // Made before the callbacks exist, because they have to capture the calendar's pointer.
  auto* calendar = new QfMonthCalendar(*settings);
  calendar->setFixedWidth(320);
  // The settings live as long as the calendar; the callbacks only borrow them.
  QObject::connect(calendar, &QObject::destroyed, [settings] {});
  // The callbacks are stored inside the settings, so a strong pointer captured in them would form
  // a ring that keeps the settings alive for good.
  const std::weak_ptr<QfMonthCalendarSettings> weak = settings;
  // The single path for changes: edit the shared settings, then give them to the calendar as a
  // whole. If the settings are already gone, neither happens and the calendar is left alone.
  const auto change = [calendar, weak](const std::function<void(QfMonthCalendarSettings&)>& edit) {
    if (const auto held = weak.lock()) {
      edit(*held);
      calendar->setSettings(*held);
    }
  };
  settings->onDaySelected = [change](const QDateTime& day) {
    change([&](QfMonthCalendarSettings& s) { s.selectedDate = day; });
  };
  settings->onMonthChanged = [change](const QDateTime& month) {
    change([&](QfMonthCalendarSettings& s) { s.displayedMonth = month; });
  };
  // Moves the month together with the selection; otherwise today could be selected in a month that
  // is not on view.
  settings->onToday = [change] {
    change([](QfMonthCalendarSettings& s) {
      s.selectedDate = s.today;
      s.displayedMonth = s.today;
    });
  };
  // Hands the settings over a second time, now with the callbacks filled in.
  calendar->setSettings(*settings);
  return calendar;
}

std::vector<MgShortcutGroup> shortcutGroups() {
  return {
      {QStringLiteral("Library"),
       {{QStringLiteral("New Album"), PlatformShortcut::newAlbum()},
        {QStringLiteral("Add Folder"), PlatformShortcut::addFolder()},
        {QStringLiteral("Select All"), PlatformShortcut(Qt::Key_A)}}},
      {QStringLiteral("View"),
       {{QStringLiteral("Zoom In"), PlatformShortcut(Qt::Key_Plus)},
        {QStringLiteral("Zoom Out"), PlatformShortcut(Qt::Key_Minus)},
        {QStringLiteral("Show Sidebar"), PlatformShortcut(Qt::Key_1, false, true)},
        {QStringLiteral("Show Panel"), PlatformShortcut(Qt::Key_2, false, true)}}},
  };
}

// Shows the sheet twice, with groups and with none, and a search field that already holds text.
// The box has a fixed width, so the two sheets can be compared at the same size.
QWidget* sheetSample() {
  auto* box = new QWidget;
  box->setFixedWidth(420);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new MgShortcutsSheet(shortcutGroups()));
  column->addWidget(new Caption(QStringLiteral("No results; a search field with text"), 13, 500));
  // An empty group list gives the state that the caption above describes as no results.
  column->addWidget(new MgShortcutsSheet({}));
  auto* filled = new MgSearchField(QStringLiteral("Search albums"), {}, false);
  // The text goes into the inner line edit once the field exists, since the constructor is given
  // just the hint and the callback.
  filled->input()->setText(QStringLiteral("Lisbon"));
  column->addWidget(filled);
  column->addStretch(1);
  return box;
}

}  // namespace

QWidget* buildNavigationPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(12);
  column->addWidget(new Caption(QStringLiteral("Navigation"), 17, 600));
  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  auto* sidebarColumn = new QVBoxLayout;
  sidebarColumn->addWidget(new Caption(QStringLiteral("Sidebar list"), 13, 500));
  sidebarColumn->addWidget(sidebarSample());
  row->addLayout(sidebarColumn);
  auto* treeColumn = new QVBoxLayout;
  treeColumn->addWidget(new Caption(QStringLiteral("Tree"), 13, 500));
  treeColumn->addWidget(treeSample());
  treeColumn->addSpacing(12);
  treeColumn->addWidget(new Caption(QStringLiteral("Month calendar"), 13, 500));
  treeColumn->addWidget(calendarSample());
  treeColumn->addStretch(1);
  row->addLayout(treeColumn);
  auto* sheetColumn = new QVBoxLayout;
  sheetColumn->addWidget(new Caption(QStringLiteral("Shortcuts sheet"), 13, 500));
  sheetColumn->addWidget(sheetSample());
  row->addLayout(sheetColumn);
  // The stretches at the end of the row and of the columns absorb spare room, so the samples stay
  // packed at the top left in a larger window.
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
