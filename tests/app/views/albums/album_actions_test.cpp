/*
 * Runs the album actions against a real catalog file and checks three outcomes: the toast shown,
 * the rows stored and the lines logged. The fixture stacks use cases on one writer and store and
 * hands them to AlbumActions, while a raw SQLite connection reads the same file past that stack.
 * One flag on the tracker turns writes into failures. Tests that need a dialog or popover start
 * the coroutine without awaiting it, let the window settle, act on the route they find, then spin
 * the event loop until the coroutine has stored its answer.
 */
#include "app/views/albums/album_actions.h"
#include "app/core/log.h"
#include "app/database/catalog_store.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/popover_route.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/mg/toast_controller.h"
#include "app/shell/section_navigation.h"
#include "app/views/albums/album_name_dialog.h"
#include "app/views/albums/album_window_steps.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/views/albums/album_test_window.h"
#include "tests/support/async.h"

#include <QLabel>
#include <QLineEdit>

#include <stdexcept>

using namespace vellora::views;
using vellora::core::ManualClock;
using vellora::database::CatalogDatabase;
using vellora::database::CatalogStore;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;
using vellora::views::testing::EnglishWindow;
namespace kit = vellora::kit;
namespace library = vellora::library;

namespace {

// Bound to nothing until told to fail: then every write claims the cloud route and throws.
class FailingTracker final : public AlbumChangeTracker {
 public:
  // Read through isCloudBound, so a test can flip it between two writes without rebuilding the
  // writer and use cases that refer to this tracker.
  bool failing = false;
  bool isCloudBound() const override { return failing; }
  // The throw happens inside a coroutine body because of co_return, so the task carries the
  // exception and it surfaces where the task is awaited, not at the call.
  QCoro::Task<qint64> createAlbum(QString, QDateTime) override { co_return fail(); }
  QCoro::Task<> renameAlbum(qint64, QString, QDateTime) override { co_return voidFail(); }
  QCoro::Task<> deleteAlbum(qint64) override { co_return voidFail(); }
  QCoro::Task<> reorderAlbums(std::vector<qint64>) override { co_return voidFail(); }
  QCoro::Task<> setCover(qint64, QString, QDateTime) override { co_return voidFail(); }
  QCoro::Task<qint64> addItems(qint64, QStringList, QDateTime) override { co_return fail(); }
  QCoro::Task<qint64> removeItems(qint64, QStringList) override { co_return fail(); }
  QCoro::Task<qint64> setFavorites(QStringList, bool, QDateTime) override { co_return fail(); }

 private:
  // Has a return type although it does not return, so that co_return fail() fits the tasks that
  // carry a number; voidFail does the same for Task<>. The expected log lines show the exception's
  // type, runtime_error, and not this message.
  static qint64 fail() { throw std::runtime_error("disk full"); }
  static void voidFail() { throw std::runtime_error("disk full"); }
};

// The tests tell entries apart by key. Time and name are filler, fixed so that two entries with
// the same key are built alike.
library::MediaEntry entry(const QString& key) {
  library::MediaEntry::Fields fields;
  fields.key = key;
  fields.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  fields.name = key + ".jpg";
  return library::MediaEntry(fields);
}

// Keeps the order of the keys and does not drop repeats, so a test decides exactly what an action
// receives.
std::vector<library::MediaEntry> entries(const QStringList& keys) {
  std::vector<library::MediaEntry> out;
  for (const QString& key : keys) out.push_back(entry(key));
  return out;
}

// The order of the members matters: they are built top to bottom and destroyed bottom to top, and
// the later ones are handed the earlier ones. The data home comes before the database, whose file
// lies inside it.
class AlbumActionsTest : public ::testing::Test {
 protected:
  TempDataHome home;
  CatalogDatabase db;
  CatalogStore store{db};
  // Stands still until a test calls advanceMs, so stored times can be compared to the exact
  // second.
  ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  FailingTracker tracker;
  CatalogWriter writer{store, tracker};
  CreateAlbumUseCase create{writer, clock};
  RenameAlbumUseCase rename{writer, clock};
  DeleteAlbumUseCase remove{writer};
  AddToAlbumUseCase add{writer, clock};
  RemoveFromAlbumUseCase takeOut{writer};
  SetAlbumCoverUseCase cover{writer, clock};
  ReorderAlbumsUseCase reorder{writer};
  kit::MgToastController toasts{timers};
  AlbumActions actions{create, rename, remove, add, takeOut, cover, reorder, toasts};
  EnglishWindow w;
  QStringList logged;
  vellora::core::LogSink previousSink;
  std::unique_ptr<RawSqlite> raw;

  // The empty session makes the database create its file and tables; the raw connection has to be
  // opened after it, or there would be no tables to read.
  void SetUp() override {
    previousSink = vellora::core::setLogSink([this](const QString& line) { logged << line; });
    await(db.run([](vellora::database::Session&) {}));
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }
  // The log sink is global and its lambda captures this fixture. Putting the previous one back
  // here keeps a later log line from reaching a destroyed string list.
  void TearDown() override {
    toasts.clear();
    vellora::core::setLogSink(previousSink);
  }
  QPointer<QWidget> context() { return &w.window; }
  // Needs a name that is still free: for a refused one the result holds an error and std::get
  // throws. Just id and name are filled in; the other fields keep their defaults.
  AlbumSummary album(const QString& name) {
    const qint64 id = std::get<qint64>(await(create.call(name)));
    AlbumSummary summary;
    summary.id = id;
    summary.name = name;
    return summary;
  }
  // The newest toast as "kind: text" ("none" without one), and whether it has an action.
  QString lastToast() const {
    if (toasts.toasts()->empty()) return "none";
    const kit::MgToast& toast = toasts.toasts()->back();
    // Indexed by the numeric value of the toast's kind, so the texts must stay in the order of
    // that enum and grow with it.
    const char* kinds[] = {"info", "success", "error"};
    return QString::fromLatin1(kinds[int(toast.kind)]) + ": " + toast.message;
  }
  // Gives each row as key@seconds, sorted by key, so one comparison covers both who is in the
  // album and when they were added. The raw connection sees what has been committed.
  QStringList members(qint64 albumId) {
    return raw->rows("SELECT media_id || '@' || added_at FROM album_item_model WHERE album_id = " +
                     std::to_string(albumId) + " ORDER BY media_id");
  }
  // A finished route can still be a child of the window, so it is skipped; without that check a
  // second opening in the same test could find the first popover again.
  kit::MgPopoverRoute* openPopover() const {
    for (auto* route : w.window.findChildren<kit::MgPopoverRoute*>()) {
      if (!route->isFinished()) return route;
    }
    return nullptr;
  }
  // Null when no modal is open and also when the top one is not a dialog, since qobject_cast
  // passes null through. Tests use that to wait for a dialog.
  kit::MgDialogRoute* topDialog() const {
    return qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&w.window)->topModal());
  }
};

// The cases share one album and build on each other, so their order is part of the test. The last
// one sets f:old as cover after an earlier case has taken it out of the album, and that still
// succeeds.
TEST_F(AlbumActionsTest, ToastTexts) {
  const AlbumSummary trip = album("Trip");
  await(add.call(trip.id, {"f:old"}));
  const struct {
    const char* what;
    // A function and not a ready task, because a QCoro task starts as soon as it is called. This
    // way each action begins inside the loop, after the toasts of the case before are cleared.
    std::function<QCoro::Task<>()> run;
    QString toast;
  } cases[] = {
      {"add two",
       [&] {
         // The album holds f:old at this point, so both keys are new and the toast counts 2.
         return actions.addToAlbum(context(), trip.id, entries({"f:1", "f:2"}), "Trip");
       },
       "success: 2 items in \"Trip\"."},
      {"add one",
       [&] {
         // f:1 went in with the case before, so of the two keys just f:3 is counted.
         return actions.addToAlbum(context(), trip.id, entries({"f:3", "f:1"}), "Trip");
       },
       "success: 1 item in \"Trip\"."},
      {"add nothing new",
       [&] { return actions.addToAlbum(context(), trip.id, entries({"f:1"}), "Trip"); },
       "success: Everything was already in \"Trip\"."},
      {"add none", [&] { return actions.addToAlbum(context(), trip.id, {}, "Trip"); }, "none"},
      {"take out three",
       [&] {
         // Four keys are asked for, but f:9 is not in the album; the toast counts the three rows
         // that really went.
         return actions.removeFromAlbum(context(), trip, entries({"f:1", "f:2", "f:3", "f:9"}));
       },
       "info: 3 items removed from \"Trip\"."},
      {"take out one", [&] { return actions.removeFromAlbum(context(), trip, entries({"f:old"})); },
       "info: 1 item removed from \"Trip\"."},
      {"take out what is not there",
       [&] { return actions.removeFromAlbum(context(), trip, entries({"f:9"})); }, "none"},
      {"cover", [&] { return actions.setCover(context(), trip, entry("f:old")); },
       "success: \"Trip\" has a new cover."},
  };
  for (const auto& c : cases) {
    toasts.clear();
    await(c.run());
    EXPECT_EQ(lastToast(), c.toast) << c.what;
  }
  // Covers the cases without a toast too: having nothing to do is not a failure and must not leave
  // a log line.
  EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(AlbumActionsTest, UndoOfATakeOutPutsTheItemsBackWithANewTime) {
  const AlbumSummary trip = album("Trip");
  await(add.call(trip.id, {"f:1", "f:2", "f:3", "f:4"}));
  const QString t0 = QString::number(clock.now().toSecsSinceEpoch());
  await(actions.removeFromAlbum(context(), trip, entries({"f:1", "f:2", "f:3"})));
  ASSERT_EQ(toasts.toasts()->size(), 1u);
  // Copied out of the toast, so the test can call it later whatever becomes of the toast in the
  // list.
  const std::function<void()> undo = toasts.toasts()->back().action;
  ASSERT_TRUE(undo);
  EXPECT_EQ(members(trip.id), QStringList({"f:4@" + t0}));

  // Moves the clock by 90 seconds, which makes t1 equal t0 + 90 and lets the check below tell
  // restored rows from the one that stayed.
  clock.advanceMs(90'000);
  const QString t1 = QString::number(clock.now().toSecsSinceEpoch());
  undo();
  // The undo action returns void, so there is no task to await; the test polls the table until the
  // three rows have joined f:4 again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return members(trip.id).size() == 4; }));
  EXPECT_EQ(members(trip.id), QStringList({"f:1@" + t1, "f:2@" + t1, "f:3@" + t1, "f:4@" + t0}));
  EXPECT_EQ(toasts.toasts()->size(), 1u);  // no toast of its own
}

TEST_F(AlbumActionsTest, RenameAnswersWhetherTheNameChangedAndToastsOnlyRefusals) {
  const AlbumSummary trip = album("Trip");
  album("Home");
  // TRIP differs from the album's own name in case alone. The duplicate check must leave the album
  // itself out, or changing the case of a name would be impossible.
  EXPECT_TRUE(await(actions.renameAlbum(context(), trip, "TRIP")));
  EXPECT_EQ(lastToast(), "none");
  // Here the name matches another album, Home, again regardless of case, so the answer is false
  // and the user is told why.
  EXPECT_FALSE(await(actions.renameAlbum(context(), trip, "home")));
  EXPECT_EQ(lastToast(), "error: There is already an album with that name.");

  toasts.clear();
  AlbumSummary gone = trip;
  // No album has this id, as if it had been deleted elsewhere in the meantime. The answer is
  // false, but without a toast, because no name was refused.
  gone.id = 999;
  EXPECT_FALSE(await(actions.renameAlbum(context(), gone, "Anything")));
  EXPECT_EQ(lastToast(), "none");
}

// Each case must end normally, leave exactly one log line that names the action and the exception
// type, and show its error toast. Reordering is the exception: it shows no toast and reports the
// failure through its false answer.
TEST_F(AlbumActionsTest, FailuresAreLoggedAndToldWithoutThrowing) {
  const AlbumSummary trip = album("Trip");
  const std::vector<qint64> ids{trip.id};
  // Set after the album is made, because from here on creating would throw as well.
  tracker.failing = true;
  const struct {
    const char* what;
    std::function<QCoro::Task<>()> run;
    QString toast;
    QString log;
  } cases[] = {
      {"add", [&] { return actions.addToAlbum(context(), trip.id, entries({"f:1"}), "Trip"); },
       "error: Couldn't change the album.", "álbuns: falha ao adicionar: runtime_error"},
      {"take out", [&] { return actions.removeFromAlbum(context(), trip, entries({"f:1"})); },
       "error: Couldn't change the album.", "álbuns: falha ao tirar do álbum: runtime_error"},
      {"cover", [&] { return actions.setCover(context(), trip, entry("f:1")); },
       "error: Couldn't change the album.", "álbuns: falha ao trocar a capa: runtime_error"},
      {"rename", [&]() -> QCoro::Task<> { co_await actions.renameAlbum(context(), trip, "Other"); },
       "error: Couldn't rename the album.", "álbuns: falha ao renomear: runtime_error"},
      {"reorder",
       [&]() -> QCoro::Task<> {
         // The wrapping coroutine makes a task with a result fit the Task<> signature of the
         // table. The check inside is an EXPECT because an ASSERT contains a plain return, which a
         // coroutine does not allow.
         const bool saved = co_await actions.reorderAlbums(ids);
         EXPECT_FALSE(saved);
       },
       "none", "álbuns: falha ao reordenar: runtime_error"},
  };
  for (const auto& c : cases) {
    toasts.clear();
    logged.clear();
    await(c.run());
    EXPECT_EQ(lastToast(), c.toast) << c.what;
    EXPECT_EQ(logged, QStringList({c.log})) << c.what;
  }
}

TEST_F(AlbumActionsTest, NothingIsShownOnceTheContextIsGone) {
  const AlbumSummary trip = album("Trip");
  auto* view = new QWidget(&w.window);
  // A QPointer turns null by itself when its widget is destroyed, which is how the action can
  // notice that the view has gone.
  QPointer<QWidget> shown = view;
  // The call already starts the work; the task is awaited after the view is deleted, so the action
  // resumes with a null context.
  auto adding = actions.addToAlbum(shown, trip.id, entries({"f:1"}), "Trip");
  delete view;  // the view closes while the catalog works
  await(std::move(adding));
  EXPECT_EQ(lastToast(), "none");
  // The loss of the view silences the toast but does not cancel the write: f:1 is in the album.
  EXPECT_EQ(members(trip.id).size(), 1);
}

TEST_F(AlbumActionsTest, DeleteAsksThenDeletesTheAlbumButNotItsItems) {
  const AlbumSummary trip = album("Trip");
  await(add.call(trip.id, {"f:1"}));
  // Cancelling comes first, so the same album is still there for the confirmed pass; the other way
  // round the second pass would ask about a deleted album.
  for (const bool confirm : {false, true}) {
    // Stays empty until the coroutine ends, which a plain bool could not tell apart from a
    // cancelled dialog.
    std::optional<bool> answer;
    // The lambda needs a name that lives as long as the task: the suspended coroutine reaches its
    // captures through the closure object, and a temporary closure would be gone by the time it
    // resumes.
    auto run = [&]() -> QCoro::Task<> { answer = co_await actions.deleteAlbum(context(), trip); };
    auto running = run();
    w.settle();
    kit::MgDialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    auto* frame = qobject_cast<kit::MgDialog*>(route->dialog());
    EXPECT_EQ(frame->titleLabel()->text(), "Delete \"Trip\"?");
    route->close(confirm);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, confirm);
  }
  EXPECT_EQ(raw->one("SELECT count(*) FROM album_model"), "0");
  // Counts membership rows, which must go with the album; the media themselves are not kept in
  // this table.
  EXPECT_EQ(raw->one("SELECT count(*) FROM album_item_model"), "0");
  EXPECT_EQ(lastToast(), "info: \"Trip\" was deleted. The photos and videos stay in the gallery.");
}

TEST_F(AlbumActionsTest, CreatingFromASelectionAsksForANameThenAddsTheItems) {
  album("Trip");
  // Two levels, because the outer one says that the coroutine has ended and the inner one is its
  // answer, an id if an album was made.
  std::optional<std::optional<qint64>> made;
  const std::vector<library::MediaEntry> selection = entries({"f:1", "f:2"});
  auto run = [&]() -> QCoro::Task<> { made = co_await actions.createAlbum(context(), selection); };
  auto running = run();
  w.settle();
  auto* frame = topDialog() ? qobject_cast<kit::MgDialog*>(topDialog()->dialog()) : nullptr;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->titleLabel()->text(), "New Album");
  auto* field = w.window.findChild<kit::MgTextField*>("album-name-field");
  ASSERT_NE(field, nullptr);

  // A refused name stays in the dialog; a failing create too, with its log line.
  QTest::keyClicks(field->lineEdit(), "trip");
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return field->error().has_value(); }));
  EXPECT_EQ(field->error(), QString("There is already an album with that name."));

  tracker.failing = true;
  field->lineEdit()->clear();
  QTest::keyClicks(field->lineEdit(), "Summer");  // typing clears the refusal
  EXPECT_FALSE(field->error().has_value());
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return field->error().has_value(); }));
  EXPECT_EQ(field->error(), QString("Couldn't create the album."));
  // A single line for two rejected attempts: the duplicate name was a normal refusal, and just the
  // thrown error is logged.
  EXPECT_EQ(logged, QStringList({"álbuns: falha ao criar: runtime_error"}));

  tracker.failing = false;
  // The dialog has survived both rejections and takes a third try. The spaces around the name are
  // trimmed, as the toast text below shows.
  field->lineEdit()->setText(" Summer ");
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return made.has_value(); }));
  ASSERT_TRUE(made->has_value());
  EXPECT_EQ(members(**made).size(), 2);
  EXPECT_EQ(lastToast(), "success: 2 items in \"Summer\".");
}

// A name of 60 emoji (120 UTF-16 units) passes the dialog and is stored as typed; 61 are
// refused by the same rule on rename, with nothing written.
TEST_F(AlbumActionsTest, SixtyEmojiPassTheDialogAndAreStored) {
  // One code point outside the basic plane, so two UTF-16 units: 60 of them give a QString of size
  // 120, and a limit based on size() would refuse them.
  const QString smile = QString::fromUtf8("\U0001F600");
  std::optional<std::optional<qint64>> made;
  const std::vector<library::MediaEntry> selection = entries({"f:1"});
  auto run = [&]() -> QCoro::Task<> { made = co_await actions.createAlbum(context(), selection); };
  auto running = run();
  w.settle();
  auto* field = w.window.findChild<kit::MgTextField*>("album-name-field");
  ASSERT_NE(field, nullptr);
  // Set as a whole, since keyClicks goes one UTF-16 unit at a time and would split each emoji.
  field->lineEdit()->setText(smile.repeated(60));
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return made.has_value(); }));
  ASSERT_TRUE(made->has_value()) << lastToast().toStdString();
  const std::string nameOf = "SELECT name FROM album_model WHERE id = " + std::to_string(**made);
  EXPECT_EQ(raw->one(nameOf), smile.repeated(60));
  EXPECT_EQ(members(**made).size(), 1);
  EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();

  AlbumSummary summary;
  summary.id = **made;
  summary.name = smile.repeated(60);
  EXPECT_FALSE(await(actions.renameAlbum(context(), summary, smile.repeated(61))));
  EXPECT_EQ(lastToast(), "error: Use up to 60 characters.");
  EXPECT_EQ(raw->one(nameOf), smile.repeated(60));
  // Uses a different emoji so that the accepted rename shows up as a changed row; the earlier name
  // would look the same either way.
  const QString wave = QString::fromUtf8("\U0001F30A").repeated(60);
  EXPECT_TRUE(await(actions.renameAlbum(context(), summary, wave)));
  EXPECT_EQ(raw->one(nameOf), wave);
}

TEST_F(AlbumActionsTest, ThePickerAddsToTheChosenAlbumOrStartsANewOne) {
  const AlbumSummary trip = album("Trip");
  // Shared by the three runs below and reset before each, otherwise the wait would end at once on
  // the value of the run before.
  bool done = false;
  const std::vector<AlbumSummary> albums{trip};
  const std::vector<library::MediaEntry> selection = entries({"f:1"});
  auto run = [&]() -> QCoro::Task<> {
    co_await actions.chooseAlbumAndAdd(context(), albums, QRectF(10, 10, 20, 20), {}, selection);
    done = true;
  };
  auto running = run();
  w.settle();
  kit::MgPopoverRoute* popover = openPopover();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->delegate().requestedWidth, 300);
  // Rows are named after the album's id, so the test finds the right one without depending on its
  // position or text.
  QWidget* row = w.window.findChild<QWidget*>(QStringLiteral("album-picker-%1").arg(trip.id));
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
  EXPECT_EQ(lastToast(), "success: 1 item in \"Trip\".");

  // Dismissed: nothing happens; nothing selected: not even the popover.
  toasts.clear();
  done = false;
  auto again = run();
  w.settle();
  ASSERT_NE(openPopover(), nullptr);
  // Ends the popover without a pick, and the coroutine must still run to its end.
  openPopover()->finish();
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
  EXPECT_EQ(lastToast(), "none");

  // "New Album…" asks for the new album's name.
  done = false;
  auto third = run();
  w.settle();
  ASSERT_NE(openPopover(), nullptr);
  QTest::mouseClick(openPopover()->findChild<QWidget*>("album-picker-new"), Qt::LeftButton);
  // The dialog does not come with the click itself: the action has to resume from the popover
  // first, so the test waits for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return topDialog() != nullptr; }));
  auto* frame = qobject_cast<kit::MgDialog*>(topDialog()->dialog());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->titleLabel()->text(), "New Album");
  EXPECT_NE(frame->findChild<QLabel*>(), nullptr);
  QStringList labels;
  // Collects all label texts, as the note is looked up by its wording. With one selected entry it
  // is in the singular.
  for (const QLabel* label : frame->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("The selected item goes into it.")) << labels.join('|').toStdString();
  // Closing the dialog lets the coroutine finish before the local variables it refers to go out of
  // scope.
  topDialog()->close(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
}

// Checks the steps that tie the actions to navigation: creating moves to the new album, and
// deleting moves away just when the deleted album is the one shown.
TEST_F(AlbumActionsTest, TheWindowShowsAnAlbumMadeFromNothingAndLeavesADeletedShownOne) {
  vellora::shell::SectionNavigation navigation;
  std::optional<std::optional<qint64>> made;
  auto create = [&]() -> QCoro::Task<> {
    made = co_await createAlbumFromWindow(actions, context(), &navigation, {});
  };
  auto creating = create();
  w.settle();
  auto* field = w.window.findChild<kit::MgTextField*>("album-name-field");
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field->lineEdit(), "Empty");
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return made.has_value(); }));
  ASSERT_TRUE(made->has_value());
  EXPECT_EQ(navigation.currentSection(), vellora::shell::LibrarySection::album(**made));
  EXPECT_EQ(lastToast(), "none");

  // Deleting an album that is not shown leaves the section; deleting the shown one leaves it.
  const AlbumSummary other = album("Other");
  AlbumSummary shown;
  shown.id = **made;
  shown.name = "Empty";
  // The unshown album goes first, while the section still points at Empty. On the second pass the
  // shown album itself is deleted and the section falls back to the default one.
  for (const AlbumSummary& target : {other, shown}) {
    std::optional<bool> deleted;
    auto remove = [&]() -> QCoro::Task<> {
      deleted = co_await deleteAlbumFromWindow(actions, context(), &navigation, target);
    };
    auto deleting = remove();
    w.settle();
    ASSERT_NE(topDialog(), nullptr);
    topDialog()->close(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return deleted.has_value(); }));
    EXPECT_EQ(deleted, true);
    EXPECT_EQ(navigation.currentSection(), target.id == other.id
                                               ? vellora::shell::LibrarySection::album(**made)
                                               : vellora::shell::LibrarySection());
  }
}

}  // namespace
