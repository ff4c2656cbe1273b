// The sidebar's album rows under QTest: renaming by double click and F2 through the inline
// field, drops of tiles and of other albums, the row as a drag source, and the album order
// after a drop.

#include "app/views/sidebar/sidebar_album_row.h"
#include "app/kit/mg/sidebar_item.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/palette.h"
#include "app/views/grid/tile_drag_payload.h"
#include "app/views/sidebar/album_drag_data.h"
#include "app/views/sidebar/album_order.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vellora;
namespace vt = vellora::testing;
using views::AlbumSummary;
using views::EditingAlbum;
using views::SidebarAlbumRow;

namespace {

// Count defaults to 0, which the rows show as "No items" and without a badge.
AlbumSummary album(qint64 id, const QString& name, qint64 count = 0) {
  AlbumSummary a;
  a.id = id;
  a.name = name;
  a.position = id;
  a.itemCount = count;
  return a;
}

// A window with one row per album, and a line edit to click into elsewhere.
struct RowsRig {
  EditingAlbum editing;  // outlives the rows
  vt::EnglishRoot english;
  QWidget& root = english.window;
  std::vector<SidebarAlbumRow*> rows;
  QLineEdit* elsewhere = nullptr;
  int taps = 0;
  QStringList renames;
  std::vector<std::pair<qint64, QStringList>> droppedItems;
  std::vector<std::pair<qint64, qint64>> droppedAlbums;  // (target, dragged)

  explicit RowsRig(const std::vector<AlbumSummary>& albums) {
    auto* column = new QVBoxLayout(&root);
    for (const AlbumSummary& a : albums) {
      SidebarAlbumRow::Config config;
      config.album = a;
      config.onTap = [this] { ++taps; };
      // All rows share this one value, which holds the id of the album being edited; so when one
      // row takes the editing, another gives it up.
      config.editing = &editing;
      config.onRename = [this](const QString& name) { renames << name; };
      // A row reports only what was dropped. The id of the row it fell on is added here, copied
      // into the callback because the callback outlives the loop.
      config.onDropItems = [this, id = a.id](const QStringList& keys) {
        droppedItems.emplace_back(id, keys);
      };
      config.onDropAlbum = [this, id = a.id](qint64 dragged) {
        droppedAlbums.emplace_back(id, dragged);
      };
      rows.push_back(new SidebarAlbumRow(config, &root));
      column->addWidget(rows.back());
    }
    elsewhere = new QLineEdit(&root);
    column->addWidget(elsewhere);
    // Room of 60 pixels for each row and 40 for the line edit: three albums give a height of 220.
    root.resize(260, 60 * int(albums.size()) + 40);
    root.show();
    // A widget gets keyboard focus only in an active window, and the tests on F2 and on focus loss
    // depend on it.
    QApplication::setActiveWindow(&root);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    vt::spin();
  }

  // Null while the row shows its normal face, so it also tells whether the name is being edited.
  QLineEdit* edit(std::size_t row) const {
    return rows[row]->nameField() ? rows[row]->nameField()->field()->lineEdit() : nullptr;
  }
};

// Sends one press and its release with a chosen timestamp, so the gap between two presses is exact
// however slowly the test runs.
void press(QWidget* target, Qt::MouseButtons buttons, quint64 timestampMs) {
  const QPointF at(40, 16);
  // The left button counts as the one pressed whenever it is in the set. Left and right together
  // thus arrive as a left press with the right button held too.
  const Qt::MouseButton button = buttons & Qt::LeftButton ? Qt::LeftButton : Qt::RightButton;
  QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, buttons,
                   Qt::NoModifier, QPointingDevice::primaryPointingDevice());
  down.setTimestamp(timestampMs);
  QApplication::sendEvent(target, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton,
                 Qt::NoModifier, QPointingDevice::primaryPointingDevice());
  up.setTimestamp(timestampMs + 1);
  QApplication::sendEvent(target, &up);
}

TEST(SidebarAlbumRow, TwoPrimaryPressesWithin400MsStartRenaming) {
  struct Case {
    const char* what;
    std::vector<std::pair<Qt::MouseButtons, quint64>> presses;
    bool editing;
  };
  // The limit includes 400 ms. In the third case 1401 comes 401 ms after 1000, too late to pair,
  // but it counts as a first press, and 1801 follows it by exactly 400. In the last case 100 ms
  // would be quick enough, but the right button is held as well.
  const std::vector<Case> cases = {
      {"400 ms apart", {{Qt::LeftButton, 1000}, {Qt::LeftButton, 1400}}, true},
      {"401 ms apart", {{Qt::LeftButton, 1000}, {Qt::LeftButton, 1401}}, false},
      {"the late press starts a new pair",
       {{Qt::LeftButton, 1000}, {Qt::LeftButton, 1401}, {Qt::LeftButton, 1801}},
       true},
      {"other buttons do not count",
       {{Qt::LeftButton, 1000}, {Qt::LeftButton | Qt::RightButton, 1100}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, so no press time is carried over from the one before.
    RowsRig rig({album(7, "Trips", 2)});
    for (const auto& [buttons, at] : c.presses) press(rig.rows[0]->item(), buttons, at);
    // The first press still selects, and the editing starts only after the frame.
    EXPECT_GE(rig.taps, 1);
    // Even after a valid pair the field is not there yet; it appears only once the events have run
    // in the spin below.
    EXPECT_EQ(rig.rows[0]->nameField(), nullptr);
    vt::spin();
    EXPECT_EQ(rig.rows[0]->nameField() != nullptr, c.editing);
    EXPECT_EQ(rig.editing.value() == 7, c.editing);
  }
}

TEST(SidebarAlbumRow, F2OpensTheFieldWithTheWholeNameSelectedInThatRowOnly) {
  RowsRig rig({album(1, "Trips"), album(2, "Pets")});
  // F2 is a key event for the row's item, so the item gets the focus first.
  rig.rows[0]->item()->setFocus();
  QTest::keyClick(rig.rows[0]->item(), Qt::Key_F2);
  ASSERT_NE(rig.edit(0), nullptr);
  EXPECT_EQ(rig.rows[0]->nameField()->field()->objectName(), "sidebar-album-field-1");
  EXPECT_EQ(rig.edit(0)->placeholderText(), "Album name");
  // The focus may arrive some time after the field opens, so the test waits for it before looking
  // at the selection.
  ASSERT_TRUE(vt::spinUntil([&] { return rig.edit(0)->hasFocus(); }));
  EXPECT_EQ(rig.edit(0)->selectedText(), "Trips");
  // Typing replaces the selected name. Had nothing been selected, the text would still contain
  // "Trips".
  QTest::keyClicks(rig.edit(0), "Travel");
  EXPECT_EQ(rig.edit(0)->text(), "Travel");
  EXPECT_NE(rig.rows[1]->item(), nullptr);

  // Another row taking the editing gives this one its normal face back, renaming nothing.
  rig.rows[1]->startEditing();
  vt::spin();
  EXPECT_NE(rig.rows[0]->item(), nullptr);
  EXPECT_EQ(rig.rows[0]->nameField(), nullptr);
  EXPECT_NE(rig.rows[1]->nameField(), nullptr);
  EXPECT_TRUE(rig.renames.isEmpty());
}

TEST(SidebarAlbumRow, TheFieldCommitsOnceTrimmedAndOnlyAChangedName) {
  enum class End { returnKey, escapeThenClickElsewhere, clickElsewhere };
  struct Case {
    const char* what;
    QString typed;
    End end;
    QStringList renames;
  };
  // Compared after trimming: "  Trips  " becomes "Trips", equals the old name and reports nothing.
  // The empty text differs from "Trips", so it is reported, and refusing it is left to the
  // receiver.
  const std::vector<Case> cases = {
      {"spaces around are dropped", " Pets ", End::returnKey, {"Pets"}},
      {"unchanged", "Trips", End::returnKey, {}},
      {"only spaces added", "  Trips  ", End::returnKey, {}},
      {"empty goes on to be refused", "", End::returnKey, {""}},
      {"focus loss submits", "Food", End::clickElsewhere, {"Food"}},
      {"escape cancels, the click after it too", "Food", End::escapeThenClickElsewhere, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowsRig rig({album(1, "Trips")});
    rig.rows[0]->startEditing();
    // The field may not exist in the first rounds, hence the null check before asking for its
    // focus.
    ASSERT_TRUE(vt::spinUntil([&] { return rig.edit(0) && rig.edit(0)->hasFocus(); }));
    QLineEdit* edit = rig.edit(0);
    edit->setText(c.typed);
    switch (c.end) {
      case End::returnKey:
        QTest::keyClick(edit, Qt::Key_Return);
        break;
      case End::escapeThenClickElsewhere:
        // After the cancel the focus moves on as well. That focus loss must not submit "Food", as
        // it does in the case without Escape.
        QTest::keyClick(edit, Qt::Key_Escape);
        rig.elsewhere->setFocus();
        break;
      case End::clickElsewhere:
        rig.elsewhere->setFocus();
        break;
    }
    vt::spin();
    // The whole list is compared, so a name sent twice, once by Return and again as the field
    // loses focus, would fail here.
    EXPECT_EQ(rig.renames, c.renames);
    EXPECT_EQ(rig.editing.value(), std::nullopt);
    EXPECT_NE(rig.rows[0]->item(), nullptr);
  }
}

// The payload gets a function that builds the entries, not the entries themselves. The keys are
// captured by copy, so it can still run after this helper has returned.
std::unique_ptr<QMimeData> tiles(QStringList keys) {
  return std::make_unique<views::TileDragPayload>([keys] {
    QList<library::MediaEntry> items;
    for (const QString& key : keys) {
      library::MediaEntry::Fields f;
      f.key = key;
      items << library::MediaEntry(f);
    }
    return items;
  });
}

// The caller owns the result and has to keep it alive while events point to it.
std::unique_ptr<QMimeData> albumDrag(qint64 id) {
  return std::unique_ptr<QMimeData>(views::AlbumDragData{id}.toMimeData());
}

// Sends a drag entering the row and answers whether the row took it.
bool dragInto(QWidget* row, const QMimeData* data) {
  // Offers both copy and move, so the row is free to choose the action that fits tiles or albums.
  QDragEnterEvent enter(QPoint(40, 16), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(row, &enter);
  return enter.isAccepted();
}

// Does not check whether the row would take the data; callers send dragInto first.
void dropOn(QWidget* row, const QMimeData* data) {
  QDropEvent drop(QPointF(40, 16), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(row, &drop);
}

TEST(SidebarAlbumRow, TakesTilesAndOtherAlbumsButNotItself) {
  RowsRig rig({album(1, "Trips"), album(2, "Pets", 3), album(3, "Food", 1)});
  SidebarAlbumRow* pets = rig.rows[1];

  const auto keys = tiles({"f:a", "f:b"});
  ASSERT_TRUE(dragInto(pets, keys.get()));
  EXPECT_TRUE(pets->isDropHovered());
  EXPECT_EQ(pets->item()->semanticsLabel(), "Drop to add to \"Pets\"");
  const QImage face = pets->grab().toImage();
  // The middle of the top edge shows the accent colour while a drag hovers, so the highlight is
  // checked as painted and not only as a flag.
  EXPECT_EQ(face.pixelColor(face.width() / 2, 0), kit::QfPalette::of(pets).accent().toQColor());
  // The drop also ends the hover: the flag is cleared and the spoken label goes back to the
  // album's name.
  dropOn(pets, keys.get());
  EXPECT_FALSE(pets->isDropHovered());
  EXPECT_EQ(pets->item()->semanticsLabel(), "Pets");
  ASSERT_EQ(rig.droppedItems.size(), 1u);
  EXPECT_EQ(rig.droppedItems[0], (std::pair<qint64, QStringList>{2, {"f:a", "f:b"}}));

  const auto own = albumDrag(2);
  EXPECT_FALSE(dragInto(pets, own.get()));
  EXPECT_FALSE(pets->isDropHovered());
  // Plain text is refused even though it matches the row's own name: the kind of data decides, not
  // its content.
  const auto text = std::make_unique<QMimeData>();
  text->setText("Pets");
  EXPECT_FALSE(dragInto(pets, text.get()));

  const auto third = albumDrag(3);
  ASSERT_TRUE(dragInto(rig.rows[0], third.get()));
  dropOn(rig.rows[0], third.get());
  EXPECT_EQ(rig.droppedAlbums, (std::vector<std::pair<qint64, qint64>>{{1, 3}}));

  // While the name is edited, the row takes nothing.
  pets->startEditing();
  // Checked right after startEditing, without a spin: the same tiles that were taken above are
  // refused at once.
  EXPECT_FALSE(dragInto(pets, keys.get()));
}

TEST(SidebarAlbumRow, ShowsTheCountAsBadgeFromOneAndAsDescription) {
  RowsRig rig({album(1, "Trips"), album(2, "Pets", 3), album(3, "Food", 1)});
  EXPECT_EQ(rig.rows[0]->objectName(), "sidebar-album-1");
  EXPECT_EQ(rig.rows[0]->item()->badge(), nullptr);
  ASSERT_NE(rig.rows[1]->item()->badge(), nullptr);
  // Three counts for three wordings: 0, 3 and 1, the last in the singular.
  const QStringList descriptions = {rig.rows[0]->item()->accessibleDescription(),
                                    rig.rows[1]->item()->accessibleDescription(),
                                    rig.rows[2]->item()->accessibleDescription()};
  EXPECT_EQ(descriptions, (QStringList{"No items", "3 items", "1 item"}));

  const std::unique_ptr<QMimeData> data(rig.rows[2]->dragData());
  // Reads the id back out of the row's own drag data, which shows that what one row sends is what
  // another can read.
  EXPECT_EQ(views::AlbumDragData::of(data.get()), views::AlbumDragData{3});
  EXPECT_FALSE(rig.rows[2]->dragPicture().isNull());
}

// Keeps each order it is given and answers true every time, so a false from moveDroppedAlbum
// cannot come from the saver.
class FakeOrderSaver final : public views::AlbumOrderSaver {
 public:
  std::vector<std::vector<qint64>> saved;
  QCoro::Task<bool> reorderAlbums(std::vector<qint64> ids) override {
    saved.push_back(ids);
    co_return true;
  }
};

TEST(AlbumOrder, TheDroppedAlbumTakesTheTargetsPlace) {
  struct Case {
    const char* what;
    qint64 dragged;
    qint64 target;
    std::optional<std::vector<qint64>> expected;
  };
  // The place is the target's index in this list, before the dragged album is taken out. For 1
  // onto 3 that is index 2, which gives 2, 3, 1; counted after the removal it would be index 1 and
  // give 2, 1, 3.
  const std::vector<qint64> ids = {1, 2, 3};
  for (const Case& c : std::vector<Case>{
           {"third onto first", 3, 1, std::vector<qint64>{3, 1, 2}},
           {"first onto third", 1, 3, std::vector<qint64>{2, 3, 1}},
           {"second onto third", 2, 3, std::vector<qint64>{1, 3, 2}},
           {"onto itself", 2, 2, std::nullopt},
           {"an unknown album", 9, 1, std::nullopt},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(views::reorderedAlbumIds(ids, c.dragged, c.target), c.expected);
  }

  FakeOrderSaver saver;
  const std::vector<AlbumSummary> albums = {album(1, "a"), album(2, "b"), album(3, "c")};
  EXPECT_TRUE(vt::await(views::moveDroppedAlbum(saver, albums, 3, 1)));
  EXPECT_FALSE(vt::await(views::moveDroppedAlbum(saver, albums, 1, 1)));
  // Only the first move was saved. Dropping album 1 on itself answers false without calling the
  // saver.
  EXPECT_EQ(saver.saved, (std::vector<std::vector<qint64>>{{3, 1, 2}}));
}

}  // namespace
