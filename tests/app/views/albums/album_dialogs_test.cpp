/*
 * Tests the name dialog and the album picker panel as widgets, with real clicks and key presses
 * and no catalog behind them. For the dialog, the submit callback waits at a gate, so a test can
 * look at the busy state for as long as it likes and then answer with a refusal text or with
 * nothing, which means accepted. The panel is built from summaries made by hand, and its covers
 * come from a fake tile source that notes each request.
 */
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/search_field.h"
#include "app/kit/mg/text_field.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/image_provider.h"
#include "app/views/albums/album_name_dialog.h"
#include "app/views/albums/album_picker_panel.h"
#include "app/views/grid/tile_thumbnails.h"
#include "tests/app/views/albums/album_test_window.h"
#include "tests/app/views/albums/answer_gate.h"
#include "tests/support/async.h"

#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <stdexcept>

using namespace vellora::views;
using vellora::views::testing::AnswerGate;
using vellora::views::testing::EnglishWindow;
namespace kit = vellora::kit;
namespace images = vellora::images;
namespace library = vellora::library;

namespace {

// Stores the answer before raising done, so whoever waits for done can read it. The caller may
// drop the returned task, since a started QCoro coroutine runs on by itself; the two references
// must therefore outlive it.
template <typename T>
QCoro::Task<> answerInto(QCoro::Task<T> task, std::optional<T>& answer, bool& done) {
  answer = co_await task;
  done = true;
}

struct NameDialogFixture : EnglishWindow {
  // Holds back the result of a submit until the test opens it; one gate serves several submits in
  // turn.
  AnswerGate gate;
  QStringList submitted;
  // The outer level is filled when the dialog has answered. The inner value is what it closed
  // with: true after an accepted name, false after Cancel.
  std::optional<std::optional<bool>> closedWith;
  bool closed = false;

  void open() {
    // Records the text before waiting, so the list counts the submits that started, including
    // those whose answer comes too late.
    AlbumNameSubmit onSubmit = [this](QString text) -> QCoro::Task<std::optional<QString>> {
      submitted << text;
      co_return co_await gate.wait();
    };
    answerInto(showTextInputDialog(&window, "Create", QString("The 2 selected items go into it."),
                                   std::move(onSubmit), "New Album"),
               closedWith, closed);
    settle();
  }
  kit::MgDialogRoute* route() const {
    return qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&window)->topModal());
  }
  // Null once the dialog has closed. submitButton does not check for that, so it may be used just
  // while the dialog is open.
  kit::MgDialog* frame() const {
    return route() ? qobject_cast<kit::MgDialog*>(route()->dialog()) : nullptr;
  }
  AlbumNameDialog* body() const { return window.findChild<AlbumNameDialog*>(); }
  // The button that submits is the last in the row; Cancel is the first.
  kit::MgButton* submitButton() const { return frame()->buttons().back(); }
};

TEST(AlbumNameDialogTest, SubmitsOnceWhileBusyShowsARefusalUntilTypingAndClosesOnAcceptance) {
  NameDialogFixture f;
  f.open();
  ASSERT_NE(f.frame(), nullptr);
  EXPECT_EQ(f.frame()->titleLabel()->text(), "New Album");
  EXPECT_EQ(f.frame()->dialogSize(), kit::MgDialogSize::small);
  kit::MgTextField* field = f.window.findChild<kit::MgTextField*>("album-name-field");
  ASSERT_NE(field, nullptr);
  // The field takes the focus without a click, but that needs a turn of the event loop, hence the
  // wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return field->lineEdit()->hasFocus(); }));
  EXPECT_EQ(field->lineEdit()->placeholderText(), "Album name");

  // Two quick submits (the button, then Enter in the field) run the work once.
  QTest::keyClicks(field->lineEdit(), " Trip ");
  QTest::mouseClick(f.submitButton(), Qt::LeftButton);
  // The click has already brought the first submit to the gate, so this Enter meets a busy dialog
  // and must add nothing to the list.
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(f.submitted, QStringList({" Trip "}));  // untrimmed
  EXPECT_TRUE(f.body()->isBusy());
  // A busy dialog takes the press away from its button, and the refusal further down gives it
  // back.
  EXPECT_FALSE(f.submitButton()->hasPress());

  f.gate.open(QString("There is already an album with that name."));
  f.settle();
  EXPECT_FALSE(f.closed);
  EXPECT_EQ(field->error(), QString("There is already an album with that name."));
  EXPECT_TRUE(f.submitButton()->hasPress());

  // Adds an "s" to the text that was kept after the refusal, which is why the second submit reads
  // " Trip s".
  QTest::keyClick(field->lineEdit(), Qt::Key_S);
  EXPECT_FALSE(field->error().has_value());

  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  // The key event is delivered synchronously, so the second submit is already waiting when the
  // gate opens. An answer without text closes the dialog.
  f.gate.open(std::nullopt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.closed; }));
  EXPECT_EQ(f.closedWith, std::optional<std::optional<bool>>(true));
  EXPECT_EQ(f.submitted, QStringList({" Trip ", " Trip s"}));
}

TEST(AlbumNameDialogTest, CancelWhileBusyClosesFalseAndDropsTheLateAnswer) {
  NameDialogFixture f;
  f.open();
  kit::MgTextField* field = f.window.findChild<kit::MgTextField*>("album-name-field");
  QTest::keyClicks(field->lineEdit(), "Trip");
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  QTest::mouseClick(f.frame()->buttons().front(), Qt::LeftButton);  // Cancel
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.closed; }));
  EXPECT_EQ(f.closedWith, std::optional<std::optional<bool>>(false));

  f.gate.open(QString("too late"));  // the work ends after the dialog went: nothing breaks
  f.settle();
  EXPECT_EQ(f.submitted.size(), 1);
}

// Covers drawn from fixed pictures; a key whose name contains "broken" fails to load.
class FakeProvider final : public images::ImageProvider {
 public:
  explicit FakeProvider(QString text) : text_(std::move(text)) {}
  // The key follows the text, so covers of different entries do not share a place in the cache,
  // while a clone has the same key as its source.
  images::ImageKey key() const override { return images::ImageKey::of(text_, text_); }
  std::unique_ptr<ImageProvider> clone() const override {
    return std::make_unique<FakeProvider>(text_);
  }
  QCoro::Task<images::DecodedImage> load(QThreadPool&) const override {
    // Thrown inside the coroutine, so the failure reaches whoever awaits the load, as with an
    // unreadable file.
    if (text_.contains("broken")) throw std::runtime_error("unreadable");
    // Deliberately not square: the row's picture is expected to be square, so the picture has to
    // be fitted and not passed through.
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    co_return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
  }

 private:
  QString text_;
};

class FakeTiles final : public TileImageSource {
 public:
  // Mutable because thumbnail is const but still has to note each request, in the order they
  // arrive.
  mutable QStringList asked;
  std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                   int tier) const override {
    asked << QStringLiteral("%1@%2").arg(item.key()).arg(tier);
    return std::make_unique<FakeProvider>(item.key());
  }
};

library::MediaEntry entry(const QString& key) {
  library::MediaEntry::Fields fields;
  fields.key = key;
  fields.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  fields.name = key + ".jpg";
  return library::MediaEntry(fields);
}

// Without a cover key both cover fields stay unset, and the panel then asks the tile source for
// nothing.
AlbumSummary summary(qint64 id, const QString& name, qint64 count,
                     std::optional<QString> coverKey = {}) {
  AlbumSummary album;
  album.id = id;
  album.name = name;
  album.itemCount = count;
  if (coverKey) {
    album.coverKey = coverKey;
    album.coverItem = entry(*coverKey);
  }
  return album;
}

// Lists the rows that pass the current search, in the order shown; each name ends in the album's
// id.
QStringList shownNames(const AlbumPickerPanel& panel) {
  QStringList names;
  for (const AlbumPickerRow* row : panel.albumRows()) names << row->objectName();
  return names;
}

TEST(AlbumPickerPanelTest, SearchAppearsAboveEightAlbumsAndFindsFoldedSubstrings) {
  EnglishWindow w;
  // 8 and 9 sit on either side of the limit: the search field exists from nine albums on, while
  // the row for a new album is there even with none.
  for (int count : {0, 8, 9}) {
    std::vector<AlbumSummary> albums;
    for (int i = 1; i <= count; ++i) albums.push_back(summary(i, QStringLiteral("A%1").arg(i), 0));
    // Lives on the stack with the window as parent. It is destroyed at the end of each pass,
    // before the window, so the window does not delete it again.
    AlbumPickerPanel panel(albums, {}, {}, &w.window);
    EXPECT_EQ(panel.searchField() != nullptr, count > 8) << count;
    EXPECT_EQ(panel.findChild<QWidget*>("album-picker-search") != nullptr, count > 8) << count;
    EXPECT_NE(panel.findChild<QWidget*>("album-picker-new"), nullptr);
    EXPECT_EQ(int(panel.albumRows().size()), count);
    EXPECT_TRUE(panel.noMatchLabel()->isHidden());
  }

  // Two names contain "ete" once case and accents are folded: "Été 2024" at its start and
  // "SETEMBRO" in its middle.
  std::vector<AlbumSummary> albums{summary(1, QString::fromUtf8("Été 2024"), 0),
                                   summary(2, "Trip", 1), summary(3, "SETEMBRO", 12)};
  // Fills the list up to nine, since with eight there would be no search field to type into.
  for (int i = 4; i <= 9; ++i) albums.push_back(summary(i, QStringLiteral("Other %1").arg(i), 2));
  AlbumPickerPanel panel(albums, {}, {}, &w.window);
  const auto rows = panel.albumRows();
  EXPECT_EQ(rows[0]->subtitle(), QString("No items"));
  EXPECT_EQ(rows[1]->subtitle(), QString("1 item"));
  EXPECT_EQ(rows[2]->subtitle(), QString("12 items"));

  const struct {
    const char* search;
    QStringList shown;
    bool noMatch;
  } cases[] = {
      {"ete", {"album-picker-1", "album-picker-3"}, false},
      {"  ÉTÉ ", {"album-picker-1", "album-picker-3"}, false},
      {"trip", {"album-picker-2"}, false},
      {"zzz", {}, true},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty field, otherwise the new text would be appended to the last
    // search.
    panel.searchField()->input()->clear();
    QTest::keyClicks(panel.searchField()->input(), QString::fromUtf8(c.search));
    EXPECT_EQ(shownNames(panel), c.shown) << c.search;
    EXPECT_EQ(!panel.noMatchLabel()->isHidden(), c.noMatch) << c.search;
  }
  // Emptying the field brings all nine rows back.
  panel.searchField()->clear();
  EXPECT_EQ(panel.albumRows().size(), albums.size());
}

TEST(AlbumPickerPanelTest, PicksOnceAndShowsCoversAtTheThumbnailTier) {
  EnglishWindow w;
  FakeTiles tiles;
  images::ImageCache cache;
  std::vector<AlbumPick> picks;
  // On the heap and owned by the window, which deletes it.
  auto* panel = new AlbumPickerPanel(
      {summary(7, "Trip", 2, QString("f:good")), summary(8, "Home", 1, QString("f:broken")),
       summary(9, "Empty", 0)},
      AlbumCoverThumbnails{&tiles, &cache}, [&](const AlbumPick& pick) { picks.push_back(pick); },
      &w.window);
  panel->setGeometry(0, 0, 300, 400);
  panel->show();
  auto* trip = panel->findChild<AlbumPickerRow*>("album-picker-7");
  auto* home = panel->findChild<AlbumPickerRow*>("album-picker-8");
  ASSERT_TRUE(trip && home);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !trip->picture().isNull(); }));
  const qreal ratio = panel->devicePixelRatioF();
  // The picture is 32 logical pixels square, scaled to the screen and rounded up: 64 at a ratio of
  // 2, and 36 at 1.1, where 35.2 would otherwise lose a pixel.
  EXPECT_EQ(trip->picture().size(), QSize(int(std::ceil(32 * ratio)), int(std::ceil(32 * ratio))));
  // One request per album with a cover, in row order and at the same tier; the third album has
  // none and does not appear.
  EXPECT_EQ(tiles.asked,
            QStringList({QStringLiteral("f:good@%1").arg(thumbnailTier(32, ratio)),
                         QStringLiteral("f:broken@%1").arg(thumbnailTier(32, ratio))}));
  // The failed load shows no sign of its own, so the test lets pending work finish before checking
  // that the picture is still missing.
  w.settle();
  EXPECT_TRUE(home->picture().isNull());  // the placeholder stays

  QTest::mouseClick(trip, Qt::LeftButton);
  // A second click, on another row, comes after the pick was made and must not be reported; the
  // single pick is Trip, with id 7.
  QTest::mouseClick(panel->findChild<QWidget*>("album-picker-new"), Qt::LeftButton);
  ASSERT_EQ(picks.size(), 1u);
  ASSERT_TRUE(picks[0].album);
  EXPECT_EQ(picks[0].album->id, 7);
}

}  // namespace
