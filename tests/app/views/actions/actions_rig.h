/*
 * Wires the selection commands to their collaborators and lets a test drive them as a user would.
 * addItems() puts files and rows in place and waits for the index, and entries() or range() turn
 * item numbers into the entries a command takes. start() then runs a command until it has to wait,
 * press() answers its dialog and finish() collects the result. Outcomes are read back from the
 * toasts, from SQL on separate connections and from the lists the fakes fill. Members take
 * references to those declared above them, so their order matters.
 */
#pragma once

// The selection commands over the whole library as the app builds it: a real library-index
// and catalog database, real files in a library root, the host's real trash (the freedesktop
// trash under the rig's temporary XDG_DATA_HOME) and a shown English window. Time and the
// undo timers run on the library rig's manual clock. The cloud is a recording fake; the
// clipboard and the desktop's launcher record what they were handed.

#include "app/core/log.h"
#include "app/database/library_index_dao.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/toast_controller.h"
#include "app/library/catalog_link_purger.h"
#include "app/library/library_index.h"
#include "app/library/library_link_cleanup.h"
#include "app/shell/external_url_opener.h"
#include "app/views/actions/cloud_trash_marks.h"
#include "app/views/actions/file_clipboard.h"
#include "app/views/actions/mark_use_cases.h"
#include "app/views/actions/selection_actions.h"
#include "app/views/actions/trash_use_cases.h"
#include "app/views/albums/album_change_tracker.h"
#include "app/views/albums/catalog_writer.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/mark_keys.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/shell/settings_rig.h"
#include "tests/app/views/albums/album_test_window.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellora::views::testing {

// The cloud trash service as a recording fake: bound or not, and every call as a line.
class FakeCloudTrashMarks final : public CloudTrashMarks {
 public:
  bool bound = false;
  QStringList calls;
  bool isBound() const override { return bound; }
  // Recorded before answering, so a call made while unbound still shows up, as "trash a,b" for two
  // ids, and gets false.
  QCoro::Task<bool> markTrashed(QStringList contentIds) override {
    calls << "trash " + contentIds.join(u',');
    co_return bound;
  }
  // The flag is written as a number: hiding a and b gives "hidden 1 a,b" and returns 2 when bound,
  // 0 when not.
  QCoro::Task<qint64> setHiddenMarks(QStringList contentIds, bool hidden) override {
    calls << QStringLiteral("hidden %1 %2").arg(hidden).arg(contentIds.join(u','));
    co_return bound ? contentIds.size() : 0;
  }
};

// Clearing marks that fails while told to.
class FlakyClearTrashedMarks final : public ClearTrashedMarks {
 public:
  using ClearTrashedMarks::ClearTrashedMarks;
  bool failing = false;
  // The error is thrown inside the coroutine, so the caller meets it when awaiting, before any
  // mark is cleared. It repeats on each call until failing is reset.
  QCoro::Task<> call(LocalTrashOutcomeRef outcome) override {
    if (failing) throw std::runtime_error("disk full");
    // The qualified name skips virtual dispatch; a plain call() would enter this override again.
    auto clearing = ClearTrashedMarks::call(std::move(outcome));
    co_await std::move(clearing);
  }
};

// The number in hex, padded with zeros to 32 digits: 10 becomes "f:", 31 zeros and "a". Equal
// lengths make the text order of the ids follow the numbers.
inline QString itemId(int i) {
  return QStringLiteral("f:%1").arg(i, 32, 16, QLatin1Char('0'));
}

struct ActionsRig {
  ActionsRig() {
    // The body runs after all members are built, so what they log while being built is not in
    // logged.
    previousSink = core::setLogSink([this](const QString& line) { logged << line; });
    // Both databases exist before the raw connections open.
    vellora::testing::await(lib.catalog.cloud.queryFingerprint(QStringLiteral("f:0")));
    vellora::testing::await(lib.roots.roots());
    catalogRaw =
        std::make_unique<database::testing::RawSqlite>(lib.home.appData() + "/vellora.sqlite");
    libraryRaw =
        std::make_unique<database::testing::RawSqlite>(lib.home.appData() + "/library.sqlite");
    QDir().mkpath(folderPath());
    const library::AddRootResult added = vellora::testing::await(lib.roots.addRoot(folderPath()));
    EXPECT_EQ(added.kind, library::AddRootResult::Kind::added);
    root = *added.root;
  }
  // Both steps need living members: leftover toasts go with their actions, and the sink stops
  // writing to logged, which is destroyed before the library rig that may still log.
  ~ActionsRig() {
    toasts.clear();
    core::setLogSink(previousSink);
  }

  QString folderPath() const { return files.path() + "/Photos"; }
  QString pathOf(const QString& relPath) const { return folderPath() + "/" + relPath; }
  // The freedesktop layout keeps trashed files under files/, apart from their records in info/.
  QString trashFolder() const { return lib.home.path() + "/Trash/files"; }
  // A failed ASSERT leaves only this function, so the caller goes on after a file that could not
  // be opened.
  static void writeFile(const QString& path, const QByteArray& bytes = "pixels") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
  }

  // Items 0 … count-1 of the root, newest first by number, with their files on disk, then a
  // loaded index.
  void addItems(int count, const std::function<void(database::LibraryItemRow&)>& shape = {}) {
    std::vector<database::LibraryItemRow> rows;
    // Numbering starts at 0 on each call, so a second call on the same rig would repeat ids. Dates
    // rise by one second per item, which makes the highest number the newest. The names hold a
    // space and a #, which a URL has to escape.
    for (int i = 0; i < count; ++i) {
      database::LibraryItemRow row = database::testing::imageRow(
          itemId(i), root.id, QStringLiteral("day %1/img #%1.jpg").arg(i),
          QDateTime::fromSecsSinceEpoch(1'700'000'000 + i), 6);
      // Runs before the files are written, so a path or pair path changed here gets its file on
      // disk too.
      if (shape) shape(row);
      writeFile(pathOf(row.relPath));
      if (row.pairRelPath) writeFile(pathOf(*row.pairRelPath));
      rows.push_back(std::move(row));
    }
    vellora::testing::await(dao.insertLibraryItems(std::move(rows)));
    vellora::testing::await(index.ready());
  }
  // The index's entries of those item numbers.
  std::vector<library::MediaEntry> entries(const std::vector<int>& numbers) const {
    // The state stays in a local while the map's pointers are in use; the entries are copied out
    // before it goes.
    const library::LibraryIndexState state = index.state();
    const library::ItemsByKey byKey = state.byKey();
    std::vector<library::MediaEntry> out;
    for (int i : numbers) {
      const library::MediaEntry* found = byKey.value(itemId(i));
      // A number missing from the index fails the test but does not stop it; the result is then
      // shorter than the request.
      EXPECT_NE(found, nullptr) << i;
      if (found) out.push_back(*found);
    }
    return out;
  }
  // Half open: range(2, 5) gives items 2, 3 and 4, and an empty range gives none.
  std::vector<library::MediaEntry> range(int from, int to) const {
    std::vector<int> numbers;
    for (int i = from; i < to; ++i) numbers.push_back(i);
    return entries(numbers);
  }
  // Asks the index in memory, while rowCount() asks the database, so a test can check that both
  // agree after a command.
  bool listed(int i) const {
    const library::LibraryIndexState state = index.state();
    return state.byKey().contains(itemId(i));
  }
  int rowCount() const {
    return libraryRaw->one("SELECT count(*) FROM library_item_model").toInt();
  }
  // Writes to the catalog directly, past the favourites command, so a test can set up marks
  // without running what it tests.
  void favourite(const QStringList& keys) {
    vellora::testing::await(lib.catalog.favorites.setFavorites(keys, true, lib.clock.now()));
  }
  QStringList favouriteRows() const {
    return catalogRaw->rows("SELECT media_id FROM favorite_model ORDER BY media_id");
  }
  QStringList hiddenRows() const {
    return catalogRaw->rows("SELECT media_id FROM hidden_model ORDER BY media_id");
  }

  QPointer<QWidget> context() { return &w.window; }
  // The toasts as "kind: text", oldest first, "+undo" after one with an action.
  QStringList toastLines() const {
    QStringList lines;
    // Indexed by the enum's integer value, so the order must match that of the toast kinds.
    const char* kinds[] = {"info", "success", "error"};
    for (const kit::MgToast& toast : *toasts.toasts()) {
      lines << QString::fromLatin1(kinds[int(toast.kind)]) + ": " + toast.message +
                   (toast.action ? "+undo" : "");
    }
    return lines;
  }
  kit::MgDialogRoute* topDialog() const {
    return qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&w.window)->topModal());
  }
  // Waits for a dialog to open (commands may read settings first).
  kit::MgDialogRoute* waitForDialog() const {
    // Null after five seconds without a dialog; dialogLines() then returns an empty list and
    // press() fails the test.
    return QTest::qWaitFor([&] { return topDialog() != nullptr; }, 5000) ? topDialog() : nullptr;
  }
  // The open dialog as its title, its message and its button labels, one line each.
  QStringList dialogLines() const {
    kit::MgDialogRoute* route = waitForDialog();
    auto* frame = route ? qobject_cast<kit::MgDialog*>(route->dialog()) : nullptr;
    if (!frame) return {};
    QStringList lines{frame->titleLabel()->text()};
    for (QLabel* label : frame->findChildren<QLabel*>()) {
      // The title is left out by identity, not by text, so a message that reads the same would
      // still be listed.
      if (label != frame->titleLabel() && !label->text().isEmpty()) lines << label->text();
    }
    for (kit::MgButton* button : frame->buttons()) lines << "[" + button->label() + "]";
    return lines;
  }
  // Presses the open dialog's button with that label, as the user does.
  void press(const QString& label) {
    kit::MgDialogRoute* route = waitForDialog();
    auto* frame = route ? qobject_cast<kit::MgDialog*>(route->dialog()) : nullptr;
    ASSERT_NE(frame, nullptr);
    for (kit::MgButton* button : frame->buttons()) {
      if (button->label() != label) continue;
      QTest::mouseClick(button, Qt::LeftButton);
      // Leaves at once: the click may close the dialog, and the loop must not touch its buttons
      // after that.
      return;
    }
    ADD_FAILURE() << "no button " << label.toStdString();
  }

  // Starts a command whose answer comes later (after a dialog), keeping its answer here.
  template <typename T>
  struct Running {
    // Shared with the running coroutine, so its place to write stays valid even if this object is
    // moved or dropped first.
    std::shared_ptr<std::optional<T>> answer = std::make_shared<std::optional<T>>();
    QCoro::Task<> task;
    bool done() const { return answer->has_value(); }
  };
  // The inner lambda captures nothing; the command and the answer are parameters, kept in the
  // coroutine frame after start() returns. Settling gives the command a chance to reach its
  // dialog.
  template <typename T>
  Running<T> start(QCoro::Task<T> command) {
    Running<T> running;
    auto answer = running.answer;
    running.task = [](QCoro::Task<T> command,
                      std::shared_ptr<std::optional<T>> answer) -> QCoro::Task<> {
      *answer = co_await std::move(command);
    }(std::move(command), answer);
    EnglishWindow::settle();
    return running;
  }
  // The limit is 20 seconds of real time and does not move the rig's manual clock. On a timeout
  // the test fails and a default T is returned, so T needs a default constructor.
  template <typename T>
  T finish(Running<T>& running) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.done(); }, 20'000));
    return running.done() ? **running.answer : T();
  }

  QTemporaryDir files;
  vellora::testing::LibraryRig lib;
  database::LibraryIndexDao dao{lib.libraryDb};
  library::LibraryLinkCleanup cleanup{lib.catalog};
  library::LibraryIndex index{*lib.service, cleanup, lib.timers};
  library::CatalogLinkPurger purger{lib.catalog};
  UnboundCloudCatalog cloudCatalog;
  HiddenKeysSource hiddenKeys{lib.catalog, cloudCatalog};
  // One fake serves trashing, hiding and unhiding, so calls keeps their order across commands.
  FakeCloudTrashMarks cloud;
  UnboundAlbumChangeTracker tracker;
  CatalogWriter writer{lib.catalog, tracker};
  vellora::testing::SettingsRig settings;
  std::unique_ptr<vellora::testing::FlakySettingsRepository> repository = settings.repository();

  TrashLocalItems localTrash{*lib.service, index};
  RestoreTrashedItems restore{*lib.service, index};
  FlakyClearTrashedMarks clearMarks{purger};
  TrashCloudItems cloudTrash{cloud};
  SetFavorites favourites{writer, lib.clock};
  // Each attempt is recorded before the answer, so paths the clipboard refuses, with
  // clipboardTakes false, are listed too. The launcher below works the same way.
  QList<QStringList> copied;
  bool clipboardTakes = true;
  FileClipboard clipboard{[this](const QStringList& paths) {
    copied << paths;
    return clipboardTakes;
  }};
  QList<QUrl> opened;
  bool launcherOpens = true;
  shell::ExternalUrlOpener launcher{[this](const QUrl& url) {
    opened << url;
    return launcherOpens;
  }};
  HideItems hide{hiddenKeys, cloud, lib.clock};
  UnhideItems unhide{hiddenKeys, cloud, lib.clock};
  // Both intro commands use one repository, so what one marks is there for the other to read.
  IsHiddenIntroSeen introSeen{*repository};
  MarkHiddenIntroSeen markIntroSeen{*repository};
  kit::MgToastController toasts{lib.timers};
  SelectionActions actions{cloudTrash,  localTrash, restore,    clearMarks,    index,
                           lib.locator, toasts,     favourites, clipboard,     launcher,
                           hide,        unhide,     introSeen,  markIntroSeen, lib.timers};
  EnglishWindow w;

  library::LibraryRoot root;
  QStringList logged;
  core::LogSink previousSink;
  // Pointers, because these connections open in the constructor's body, once the databases exist.
  // Declared last, they close before the databases' owners are destroyed.
  std::unique_ptr<database::testing::RawSqlite> catalogRaw;
  std::unique_ptr<database::testing::RawSqlite> libraryRaw;
};

}  // namespace vellora::views::testing
