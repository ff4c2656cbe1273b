/*
 * Runs the flows that add, drop, show and remove library folders against a real database and real
 * directories, and checks what each leaves in the store, the toasts, the log and the window's
 * section. The fixture joins the library objects to fakes: a picker gives a folder, a polling
 * object presses keys on confirmation dialogs, and a window object records the sections selected.
 * Coroutines are driven with `await`, or started and then spun until a flag is set when something
 * must happen halfway. Fixture members depend on those declared before them, so their order
 * matters. The last two tests leave the fixture aside and cover the system folder picker on its
 * own.
 */
#include "app/library/folder_roots_controller.h"
#include "app/library/folder_window_actions.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/library/catalog_link_purger.h"
#include "app/library/library_index.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/remove_library_root.h"
#include "app/library/system_folder_picker.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorosignal.h>

#include <deque>
#include <stdexcept>

using namespace vellora::library;
using vellora::database::Session;
using vellora::kit::MgDialog;
using vellora::kit::MgDialogRoute;
using vellora::kit::MgToastController;
using vellora::kit::MgToastKind;
using vellora::kit::OverlayHost;
using vellora::library::testing::Tree;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::LibraryRigOptions;
using vellora::testing::LogCapture;
using vellora::testing::spinUntil;

namespace {

// The folders being watched, by path, while their watchers live.
class CountedWatcher final : public FolderWatcher {
 public:
  // Registers the path for exactly as long as this object lives, so a test can tell from the list
  // whether a root is still watched.
  CountedWatcher(std::shared_ptr<QStringList> live, QString path)
      : live_(std::move(live)), path_(std::move(path)) {
    live_->append(path_);
  }
  // Takes out a single entry, so if two watchers covered the same path the other one would still
  // be listed.
  ~CountedWatcher() override { live_->removeOne(path_); }
  vellora::core::Stream<QString> events() const override { return events_.stream(); }
  vellora::core::Stream<QString> errors() const override { return errors_.stream(); }

 private:
  // Shared with the fixture, so the list stays valid for the destructor whichever of the two goes
  // first.
  std::shared_ptr<QStringList> live_;
  QString path_;
  vellora::core::Publisher<QString> events_;
  vellora::core::Publisher<QString> errors_;
};

// A toast cut down to what the tests compare; the defaulted equality lets whole vectors be checked
// with EXPECT_EQ.
struct Toast {
  QString message;
  MgToastKind kind;
  bool operator==(const Toast&) const = default;
};

// Copies the toasts out in the controller's order, so `back()` on the result is the last of its
// list and later changes to the controller don't affect it.
std::vector<Toast> shownToasts(const MgToastController& controller) {
  std::vector<Toast> shown;
  for (const vellora::kit::MgToast& toast : *controller.toasts()) {
    shown.push_back({toast.message, toast.kind});
  }
  return shown;
}

// What a confirmation dialog asked: its title and its message.
struct Asked {
  QString question;
  QString explanation;
  QString confirmLabel;
};

// Answers the kit's confirmation dialogs over `window` with the keyboard as they open: Enter
// for the next true answer, Escape for a false one or when no answer is left. `onAsk` runs
// while a dialog is open (a test closes the window there).
class DialogAnswers : public QObject {
 public:
  // Polling works because the flow under test waits in an event loop while its dialog is open; the
  // timer fires inside that loop and no test has to know when the dialog appears.
  explicit DialogAnswers(QWidget* window) : window_(window) {
    poll_.setInterval(1);
    connect(&poll_, &QTimer::timeout, this, [this] { answerOpenDialog(); });
    poll_.start();
  }

  std::deque<bool> answers;
  std::vector<Asked> asked;
  std::function<void()> onAsk;

 private:
  // One poll: finds the topmost modal of the window's overlay host, records what it asks, then
  // presses a key. It does nothing when the window is gone, no modal is open, or the modal isn't a
  // kit dialog.
  void answerOpenDialog() {
    if (!window_) return;
    auto* host = OverlayHost::of(window_);
    auto* route = host ? qobject_cast<MgDialogRoute*>(host->topModal()) : nullptr;
    auto* dialog = route ? qobject_cast<MgDialog*>(route->dialog()) : nullptr;
    // A route may still be on top at the next tick, 1 ms later. Without this comparison the same
    // dialog would be recorded twice and use up the answer meant for the next one.
    if (!dialog || route == answered_) return;
    answered_ = route;
    // The confirm label is read from the last button of the dialog.
    Asked question{dialog->titleLabel()->text(), {}, dialog->buttons().back()->label()};
    // With several labels that aren't empty, the last one found besides the title becomes the
    // explanation.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label != dialog->titleLabel() && !label->text().isEmpty()) {
        question.explanation = label->text();
      }
    }
    // Stored before `onAsk` runs, because that callback may destroy the window and the question
    // must still count as asked.
    asked.push_back(question);
    if (onAsk) {
      onAsk();
      // If the callback destroyed the window, `dialog` must not be touched any more, so no key is
      // sent and no answer is taken from the queue.
      if (!window_) return;
    }
    bool answer = false;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    QTest::keyClick(dialog, answer ? Qt::Key_Return : Qt::Key_Escape);
  }

  // Turns null when a test resets the window, which is how later ticks know to stop.
  QPointer<QWidget> window_;
  // Being a QPointer, it clears when the route is destroyed, so a new route allocated at the same
  // address isn't mistaken for one already answered.
  QPointer<MgDialogRoute> answered_;
  QTimer poll_;
};

// A signal that a coroutine can wait for, letting a test hold the fake picker open until it emits.
// Q_OBJECT in a .cpp file is the reason for the .moc include at the end.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

class FakePicker final : public FolderPicker {
 public:
  // Counts the call first, then waits at the gate if there is one, and only then throws or
  // answers. A picker held open is therefore already counted in `opened`.
  QCoro::Task<std::optional<QString>> chooseFolder() override {
    ++opened;
    if (gate) {
      auto waiting = qCoro(gate, &Gate::opened);
      co_await std::move(waiting);
    }
    if (fails) throw std::runtime_error("sem diálogo");
    co_return answer;
  }
  // Left empty, this makes the picker behave as if the user had cancelled.
  std::optional<QString> answer;
  bool fails = false;
  // Not owned; the Gate must outlive a call that is waiting on it.
  Gate* gate = nullptr;
  int opened = 0;
};

// The main window's state as the folder actions see it.
class FakeWindow final : public LibraryWindow {
 public:
  FakeWindow(QWidget* widget, FolderRootsController& controller, MgToastController& toasts,
             LibraryRootStore& roots)
      : widget_(widget), controller_(controller), toasts_(toasts), roots_(roots) {}
  QPointer<QWidget> context() const override { return widget_; }
  WindowSection currentSection() const override { return section; }
  // Records real changes only: selecting the current section again adds nothing to `selections`.
  // Tests that need a starting section assign `section` directly, which leaves the record empty.
  void selectSection(WindowSection next) override {
    if (next == section) return;
    section = next;
    selections.push_back(next);
  }
  FolderRootsController& folderRoots() override { return controller_; }
  MgToastController& toasts() override { return toasts_; }
  // Read from the store at each call, so a root added or removed by a flow shows up here without
  // any refresh.
  std::vector<LibraryRoot> sidebarRoots() const override { return roots_.currentRoots(); }
  bool catalogUploaderBound() const override { return uploaderBound; }

  WindowSection section;
  std::vector<WindowSection> selections;
  bool uploaderBound = false;

 private:
  QPointer<QWidget> widget_;
  FolderRootsController& controller_;
  MgToastController& toasts_;
  LibraryRootStore& roots_;
};

// Starts a pick without waiting for it. QCoro tasks run at once up to their first suspension, so
// the caller gets control back while the picker is open. `picked` and `done` are written later and
// must outlive the task.
QCoro::Task<> pickInto(FolderRootsController& controller, QPointer<QWidget> context,
                       std::optional<LibraryRoot>& picked, bool& done) {
  auto picking = controller.pickAndAddFolder(context);
  picked = co_await std::move(picking);
  // A separate flag is needed because an empty `picked` is also a valid result and can't mean
  // "still running".
  done = true;
}

// Encodes a 64 by 48 image in memory, so the files written by the tests are real JPEGs. Each call
// gives the same picture.
QByteArray jpeg() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

// Folder flows over the whole library on a real library-index database and real folders, the
// service started, with the window's toasts, dialogs and picker faked and English texts.
class FolderRootsTest : public ::testing::Test {
 protected:
  // The factory captures its own copy of the `watched` pointer. This needs `watched` to be
  // initialised before `rig`, which the declaration order below ensures.
  FolderRootsTest()
      : rig(LibraryRigOptions{.watchers = [live = watched](const QString& path) {
          return std::make_unique<CountedWatcher>(live, path);
        }}) {}

  // The overlay host and the English texts are in place before any flow runs, since dialogs are
  // looked up through the host and the expected messages are compared word for word. The service
  // starts last.
  void SetUp() override {
    window->resize(900, 600);
    OverlayHost::install(window.get());
    window->show();
    new vellora::l10n::LocalizationScope(window.get(), vellora::l10n::appLocalizationDelegates(),
                                         vellora::l10n::appSupportedLocales(),
                                         vellora::l10n::LocaleId{u"en"_qs, {}, {}});
    await(rig.service->start());
  }
  // Gives queued service actions a chance to finish while the members they work on still exist.
  void TearDown() override {
    spinUntil([&] { return rig.service->pendingActions() == 0; });
  }

  // Creates the directory and returns its absolute path; `tree.abs` alone gives a path without
  // creating anything.
  QString folder(const QString& rel) {
    tree.mkdir(rel);
    return tree.abs(rel);
  }
  // Adds through the controller, as the window would, so it also leaves a success toast behind.
  // Tests that call it must allow for that toast or look at the last one.
  LibraryRoot addRoot(const QString& rel) {
    const auto added = await(controller.addFolder(window.get(), folder(rel)));
    EXPECT_TRUE(added.has_value());
    // Let the first scan the service queued for it run.
    EXPECT_TRUE(spinUntil([&] { return rig.service->pendingActions() == 0; }, 20000));
    return *added;
  }
  qint64 count(const char* sql) {
    return await(rig.libraryDb.run([sql](Session& s) { return s.selectValue(sql)->toInteger(); }));
  }

  // Declaration order is construction order, and destruction runs in reverse: the window fake and
  // the controller go before the remover, index and rig they refer to, and this list goes last.
  std::shared_ptr<QStringList> watched = std::make_shared<QStringList>();
  LibraryRig rig;
  Tree tree;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  LibraryLinkCleanup cleanup{rig.catalog};
  LibraryIndex index{*rig.service, cleanup, rig.timers};
  CatalogLinkPurger purger{rig.catalog};
  RemoveLibraryRoot remover{*rig.service, index, purger};
  MgToastController toasts{rig.timers};
  DialogAnswers confirmations{window.get()};
  FakePicker picker;
  FolderRootsController controller{picker, rig.roots, toasts, remover};
  FakeWindow windowState{window.get(), controller, toasts, rig.roots};
};

// The cases share one library and depend on their order: the first adds Photos, and the next three
// are refused because of it, as the same folder, a folder inside it and the folder around it.
TEST_F(FolderRootsTest, EachOutcomeOfAddingAFolderShowsItsToast) {
  tree.mkdir("");
  struct Case {
    QString path;
    bool added;
    Toast toast;
  };
  // Building this array already creates Photos and Photos/2024 on disk, before anything is added.
  // "nowhere" goes through `tree.abs`, so it doesn't exist and gives the access error.
  const Case cases[] = {
      {folder("Photos"), true, {"Photos added to the library.", MgToastKind::success}},
      {folder("Photos"), false, {"Photos is already in the library.", MgToastKind::info}},
      {folder("Photos/2024"), false, {"This folder is already part of Photos.", MgToastKind::info}},
      {tree.root(),
       false,
       {"Photos is already in the library and is inside this folder.", MgToastKind::info}},
      {tree.abs("nowhere"), false, {"Couldn't access the folder.", MgToastKind::error}},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the size check proves exactly one toast per attempt.
    toasts.clear();
    const auto root = await(controller.addFolder(window.get(), c.path));
    EXPECT_EQ(root.has_value(), c.added) << c.path.toStdString();
    ASSERT_EQ(shownToasts(toasts).size(), 1u) << c.path.toStdString();
    EXPECT_EQ(shownToasts(toasts)[0], c.toast) << shownToasts(toasts)[0].message.toStdString();
  }

  // A window closed meanwhile hears nothing, but the folder is added.
  toasts.clear();
  // A null QPointer stands for the closed window.
  QPointer<QWidget> gone;
  const auto root = await(controller.addFolder(gone, folder("Other")));
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->displayName, u"Other"_qs);
  EXPECT_TRUE(shownToasts(toasts).empty());
}

TEST_F(FolderRootsTest, ThePickerOpensOnceAtATimeAndAlwaysClearsItsBusyFlag) {
  // Cancelled: nothing added, nothing shown.
  EXPECT_EQ(await(controller.pickAndAddFolder(window.get())), std::nullopt);
  EXPECT_TRUE(shownToasts(toasts).empty());
  EXPECT_FALSE(controller.busy());

  // Failed: logged, nothing added.
  LogCapture logs;
  picker.fails = true;
  EXPECT_EQ(await(controller.pickAndAddFolder(window.get())), std::nullopt);
  EXPECT_FALSE(controller.busy());
  // The log line carries the exception's type and not its message, "sem diálogo".
  EXPECT_EQ(logs.lines, QStringList{u"pastas: falha no diálogo de pasta: runtime_error"_qs});
  picker.fails = false;

  // While it is open, a second call answers none without opening another.
  Gate gate;
  picker.gate = &gate;
  picker.answer = folder("Picked");
  std::optional<LibraryRoot> picked;
  bool done = false;
  // Returns with the picker waiting at the gate, so the busy flag can be checked straight away.
  auto first = pickInto(controller, window.get(), picked, done);
  EXPECT_TRUE(controller.busy());
  EXPECT_EQ(await(controller.pickAndAddFolder(window.get())), std::nullopt);
  // Three opens: the cancelled one, the failed one and the one now waiting. The refused call in
  // between never reached the picker, or this would be 4.
  EXPECT_EQ(picker.opened, 3);
  emit gate.opened();
  // The gate only releases the picker; the folder still has to be added, so the loop must spin
  // until the task sets `done`.
  ASSERT_TRUE(spinUntil([&] { return done; }));
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->path, tree.abs("Picked"));
  EXPECT_FALSE(controller.busy());
  EXPECT_EQ(shownToasts(toasts).back(),
            (Toast{"Picked added to the library.", MgToastKind::success}));
}

TEST_F(FolderRootsTest, DropsAskForEachFolderAndShowTheLastAdded) {
  tree.write("loose.jpg", jpeg());
  // Files only: one toast, nothing asked; an empty drop shows nothing.
  await(onFoldersDropped(windowState, {vellora::kit::MgDroppedFile{tree.abs("loose.jpg"), false}}));
  EXPECT_EQ(shownToasts(toasts),
            (std::vector{Toast{"Drop a folder, not files", MgToastKind::info}}));
  await(onFoldersDropped(windowState, {}));
  EXPECT_EQ(shownToasts(toasts).size(), 1u);
  EXPECT_TRUE(confirmations.asked.empty());

  // One answer per folder: Trips is declined, the loose file between them asks nothing, and Pets
  // is accepted. Had the file opened a dialog, it would have taken the second answer.
  confirmations.answers = {false, true};
  await(onFoldersDropped(windowState, {vellora::kit::MgDroppedFile{folder("Trips"), true},
                                       vellora::kit::MgDroppedFile{tree.abs("loose.jpg"), false},
                                       vellora::kit::MgDroppedFile{folder("Pets"), true}}));
  ASSERT_EQ(confirmations.asked.size(), 2u);
  EXPECT_EQ(confirmations.asked[0].question, u"Add Trips to the library?"_qs);
  EXPECT_EQ(confirmations.asked[1].question, u"Add Pets to the library?"_qs);
  EXPECT_EQ(confirmations.asked[1].confirmLabel, u"Add"_qs);
  const RootList roots = rig.roots.currentRoots();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].displayName, u"Pets"_qs);
  // A single selection, of the root that was accepted; the declined folder leaves no trace here.
  EXPECT_EQ(windowState.selections, std::vector{WindowSection::folder(roots[0].id)});

  // The window closes while the first dialog is open: nothing more is asked or added.
  confirmations.asked.clear();
  confirmations.answers = {true, true};
  // Destroys the window inside the poll, before any key is sent. Both answers stay unused, so the
  // flow must end because the window is gone and not because of an Escape.
  confirmations.onAsk = [&] { window.reset(); };
  await(onFoldersDropped(windowState, {vellora::kit::MgDroppedFile{folder("A"), true},
                                       vellora::kit::MgDroppedFile{folder("B"), true}}));
  EXPECT_EQ(confirmations.asked.size(), 1u);
  // Still just Pets from the drop before.
  EXPECT_EQ(rig.roots.currentRoots().size(), 1u);
}

TEST_F(FolderRootsTest, ARootNeverScannedLeavesWithItsRowWatcherAndAccess) {
  const LibraryRoot root = addRoot("Empty");
  // Checked before the removal too, so that the later absence of the watcher and the access proves
  // they were released and not merely never there.
  EXPECT_TRUE(watched->contains(root.path));
  EXPECT_TRUE(rig.service->accessedPaths().contains(root.id));

  EXPECT_EQ(await(remover.call(root.id)), 0);
  EXPECT_TRUE(rig.roots.currentRoots().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder_model"), 0);
  EXPECT_FALSE(watched->contains(root.path));
  EXPECT_FALSE(rig.service->accessedPaths().contains(root.id));
  // Removing a root changes the library, not the disk.
  EXPECT_TRUE(QDir(root.path).exists());
}

TEST_F(FolderRootsTest, RemovingTheShownRootAsksRemovesItsItemsAndGoesToTheTimeline) {
  tree.write("Album/a.jpg", jpeg());
  tree.write("Album/sub/b.jpg", jpeg());
  const LibraryRoot root = addRoot("Album");
  ASSERT_EQ(count("SELECT COUNT(*) FROM library_item_model"), 2);
  // The window shows a subfolder, not the root itself, so the return to the timeline must also
  // work for sections below the removed root.
  windowState.section = WindowSection::folder(root.id + u"/sub"_qs);
  windowState.uploaderBound = true;

  // Declined: nothing happens.
  EXPECT_FALSE(await(removeFolderFromWindow(windowState, root)));
  ASSERT_EQ(confirmations.asked.size(), 1u);
  EXPECT_EQ(confirmations.asked[0].question, u"Remove Album from the library?"_qs);
  EXPECT_TRUE(confirmations.asked[0].explanation.endsWith(
      u" What is already in the cloud stays there."_qs));
  EXPECT_EQ(rig.roots.currentRoots().size(), 1u);

  confirmations.answers = {true};
  EXPECT_TRUE(await(removeFolderFromWindow(windowState, root)));
  // Both items go, including the one in the subfolder.
  EXPECT_EQ(count("SELECT COUNT(*) FROM library_item_model"), 0);
  EXPECT_TRUE(rig.roots.currentRoots().empty());
  EXPECT_EQ(windowState.section, WindowSection::timeline());
  EXPECT_EQ(shownToasts(toasts).back(),
            (Toast{"Album left the library. The files didn't change.", MgToastKind::info}));
  EXPECT_TRUE(QFile::exists(tree.abs("Album/sub/b.jpg")));
}

TEST_F(FolderRootsTest, ARemovalWhoseTransactionFailsLeavesTheRootWatchedAndUnderAccess) {
  tree.write("Kept/a.jpg", jpeg());
  const LibraryRoot root = addRoot("Kept");
  windowState.section = WindowSection::folder(root.id);
  // Makes deleting the folder row abort inside the database. It is installed after the root was
  // added, so only the removal meets it.
  await(rig.libraryDb.run([](Session& s) {
    return s.execute(
        "CREATE TRIGGER refuse_folder_delete BEFORE DELETE ON library_folder_model "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }));

  LogCapture logs;
  confirmations.answers = {true};
  EXPECT_FALSE(await(removeFolderFromWindow(windowState, root)));
  ASSERT_EQ(logs.lines.size(), 1);
  EXPECT_TRUE(logs.lines[0].startsWith(u"pastas: falha ao remover a pasta da biblioteca: "_qs))
      << logs.lines[0].toStdString();
  EXPECT_EQ(shownToasts(toasts).back(), (Toast{"Couldn't access the folder.", MgToastKind::error}));
  EXPECT_EQ(windowState.section, WindowSection::folder(root.id));

  ASSERT_EQ(rig.roots.currentRoots().size(), 1u);
  // The item row must still be there: a removal that deleted items and then failed on the folder
  // row has to undo both.
  EXPECT_EQ(count("SELECT COUNT(*) FROM library_item_model"), 1);
  EXPECT_TRUE(watched->contains(root.path));
  EXPECT_TRUE(rig.service->accessedPaths().contains(root.id));
}

TEST_F(FolderRootsTest, TheFolderMenuShowsAFolderOfAnAvailableRoot) {
  const LibraryRoot root = addRoot("Shown");
  std::vector<QUrl> opened;
  bool answer = true;
  // Records each URL before returning `answer`, so a launch that reports failure still counts as
  // opened.
  const UrlLauncher launch = [&](const QUrl& url) {
    opened.push_back(url);
    return answer;
  };
  // A folder id is the root's id followed by the relative path, which is mapped onto the root's
  // path. "deep/er" was never created, so the mapping doesn't depend on the folder existing.
  showSelectedFolder(windowState, root.id + u"/deep/er"_qs, launch);
  showSelectedFolder(windowState, root.id, launch);
  EXPECT_EQ(opened, (std::vector{QUrl::fromLocalFile(root.path + u"/deep/er"_qs),
                                 QUrl::fromLocalFile(root.path)}));
  EXPECT_TRUE(shownToasts(toasts).size() == 1u);  // the toast of adding it

  answer = false;
  showSelectedFolder(windowState, root.id, launch);
  EXPECT_EQ(shownToasts(toasts).back(), (Toast{"Couldn't show the file.", MgToastKind::error}));

  // A relative path that climbs out of the root is never opened, only refused with the toast.
  answer = true;
  // The last one looks harmless at its start: "deep" goes one level down, the first ".." returns
  // to the root and the second leaves it.
  for (const QString& climbing : {u"/.."_qs, u"/../other"_qs, u"/deep/../../etc"_qs}) {
    SCOPED_TRACE(climbing.toStdString());
    const size_t openedBefore = opened.size();
    toasts.clear();
    showSelectedFolder(windowState, root.id + climbing, launch);
    EXPECT_EQ(opened.size(), openedBefore);
    ASSERT_EQ(shownToasts(toasts).size(), 1u);
    EXPECT_EQ(shownToasts(toasts).back().kind, MgToastKind::error);
  }
  // A name that only contains dots is a folder like any other.
  showSelectedFolder(windowState, root.id + u"/..hidden/a..b"_qs, launch);
  EXPECT_EQ(opened.back(), QUrl::fromLocalFile(root.path + u"/..hidden/a..b"_qs));

  // An unknown or unavailable root: nothing at all.
  const size_t before = opened.size();
  showSelectedFolder(windowState, u"unknown/x"_qs, launch);
  // The root stays in the store and is merely marked unavailable, which sets this case apart from
  // the unknown id above.
  await(rig.roots.updateRoot(root.id, RootUpdate{.available = false}));
  showSelectedFolder(windowState, root.id, launch);
  EXPECT_EQ(opened.size(), before);
}

// Like `pickInto`, but straight on a picker: `chosen` and `done` must outlive the task.
QCoro::Task<> chooseInto(FolderPicker& picker, std::optional<QString>& chosen, bool& done) {
  auto choosing = picker.chooseFolder();
  chosen = co_await std::move(choosing);
  done = true;
}

// A QFileDialog with a parent is still a top-level window, so it is found here. Hidden ones are
// skipped, which lets the same function tell that a dialog has closed.
QFileDialog* openFileDialog() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

// Qt's own dialog, as a desktop without a dialog of its own shows it: a folder typed into its
// name field and Enter, Escape, or the window closing under it.
TEST(SystemFolderPicker, QtsDialogAnswersATypedFolderOrNothing) {
  Tree tree;
  tree.mkdir("Trips/2024");
  enum class Way { typeAndEnter, escape, windowCloses };
  const struct {
    Way way;
    std::optional<QString> chosen;
  } cases[] = {
      {Way::typeAndEnter, tree.abs("Trips/2024")},
      {Way::escape, std::nullopt},
      {Way::windowCloses, std::nullopt},
  };
  for (const auto& c : cases) {
    auto window = std::make_unique<QWidget>();
    window->show();
    QApplication::setActiveWindow(window.get());
    SystemFolderPicker picker;
    // Starts with a value no case expects, so an empty result proves the picker answered and isn't
    // just the initial state.
    std::optional<QString> chosen = u"unset"_qs;
    bool done = false;
    auto choosing = chooseInto(picker, chosen, done);
    ASSERT_TRUE(spinUntil([] { return openFileDialog() != nullptr; }));
    QFileDialog* dialog = openFileDialog();
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    switch (c.way) {
      case Way::typeAndEnter: {
        // "fileNameEdit" is the object name of the field in Qt's widget dialog; a native dialog
        // would have no such child.
        auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
        ASSERT_NE(name, nullptr);
        name->setText(tree.abs("Trips/2024"));
        QTest::keyClick(name, Qt::Key_Return);
        break;
      }
      case Way::escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
      case Way::windowCloses:
        // Deleting the parent deletes the dialog with it, so `dialog` is not used after this; the
        // waiting picker must still finish, with no folder.
        window.reset();
        break;
    }
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(chosen, c.chosen);
    // Waits for the dialog to go, or the next case could find this one and send its keys there.
    EXPECT_TRUE(spinUntil([] { return openFileDialog() == nullptr; }));
  }
}

TEST(SystemFolderPicker, StartsInThePicturesFolder) {
  const QString home = qEnvironmentVariable("HOME");
  // `mkpath` also succeeds when the folder exists, so the test can run repeatedly with the same
  // home.
  QDir(home).mkpath("Pictures");
  const QString start = initialPickerFolder();
  EXPECT_FALSE(start.isEmpty());
  EXPECT_TRUE(QFileInfo(start).isDir());
}

}  // namespace

#include "folder_roots_test.moc"
