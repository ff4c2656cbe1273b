/*
 * Builds a library window state around services that tests can steer and inspect. The fakes write
 * what the window asks of them as text lines into one shared `Calls` list, so a test can check
 * order across services as well as within one. Answers go the other way: tests set public fields
 * such as `answer`, `on` or `readFails`, or publish through the fakes' publishers.
 * `WindowStateRig` owns everything and lends references to the window state, so a test sets up the
 * fields first, calls `makeState()`, then drives the state and reads `calls.lines`.
 */
#pragma once
// The library window's state over the whole library (a real library-index database, real
// folders, a real preferences file, manual timers) with the services that live elsewhere
// faked: each fake records what the window asked of it.

#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/library/catalog_link_purger.h"
#include "app/library/folder_roots_controller.h"
#include "app/library/library_index.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/remove_library_root.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window_close_guard.h"
#include "app/shell/window_layout_controller.h"
#include "app/shell/window_layout_preferences.h"
#include "app/shell/window_service.h"
#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"

#include <QWidget>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace vellora::shell::testing {

using library::MediaEntry;

// A library item ("f:" and 32 hex digits from `n`) or a cloud-only one ("c:…").
inline MediaEntry entry(int n, library::MediaOrigin origin = library::MediaOrigin::device,
                        std::optional<QString> rootId = std::nullopt, bool missing = false,
                        QString name = QStringLiteral("a.jpg"),
                        library::MediaKind kind = library::MediaKind::image) {
  // The number is written in decimal and padded with zeros: 7 gives "f:" followed by 31 zeros and
  // a 7. Decimal digits are also valid hex digits, so the key has the right form. Cloud keys take
  // 64 digits instead of 32.
  MediaEntry::Fields f;
  f.key = origin == library::MediaOrigin::cloud
              ? QStringLiteral("c:%1").arg(n, 64, 10, QLatin1Char('0'))
              : QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0'));
  f.kind = kind;
  // The day stays between 1 and 28 for n from 0 up: entry(30) falls on 3 January, since 30 % 28 is
  // 2. Items whose numbers differ by 28 share the same time, so use closer numbers when a test
  // depends on order by date. A negative n can give a day below 1, which is no valid date.
  f.takenTime = QDateTime(QDate(2024, 1, 1 + n % 28), QTime(12, 0), Qt::UTC);
  f.name = std::move(name);
  f.origin = origin;
  f.rootId = std::move(rootId);
  f.isMissing = missing;
  return MediaEntry(f);
}

// The common record of all the fakes. Lines stand in the order the calls came in, whichever
// service received them.
struct Calls {
  QStringList lines;
  void add(const QString& what, const WindowItems& items = {}) {
    QStringList keys;
    // Four characters keep the prefix and two digits. For non-negative numbers from `entry()`
    // those digits are zeros, so two device items and a cloud one read "trash f:00,f:00,c:00": the
    // line tells the origin and the count, not which items they were.
    for (const MediaEntry& item : items) keys << item.key().left(4);
    // An empty selection leaves just the word, with no trailing space, and so reads the same as a
    // call that takes no items.
    lines << (keys.isEmpty() ? what : what + u' ' + keys.join(u','));
  }
};

// QCoro tasks begin running when called, so a line is recorded at the call itself, even if the
// window never awaits the task.
class FakeSelectionActions final : public WindowSelectionActions {
 public:
  explicit FakeSelectionActions(Calls& calls) : calls_(calls) {}
  QCoro::Task<> setFavourite(WindowContext, WindowItems items, bool favourite) override {
    calls_.add(favourite ? u"favourite"_qs : u"unfavourite"_qs, items);
    co_return;
  }
  QCoro::Task<> hideWithUnlock(WindowContext, WindowItems items) override {
    calls_.add(u"hide"_qs, items);
    co_return;
  }
  QCoro::Task<> setHidden(WindowContext, WindowItems items, bool hidden) override {
    // Hiding here and through `hideWithUnlock` both record "hide", so the list alone does not tell
    // which of the two the window used.
    calls_.add(hidden ? u"hide"_qs : u"unhide"_qs, items);
    co_return;
  }
  QCoro::Task<> copyFiles(WindowContext, WindowItems items) override {
    calls_.add(u"copy"_qs, items);
    co_return;
  }
  QCoro::Task<> trash(WindowContext, WindowItems items) override {
    calls_.add(u"trash"_qs, items);
    co_return;
  }
  QCoro::Task<> undoTrash(WindowContext) override {
    calls_.add(u"undo"_qs);
    co_return;
  }
  QCoro::Task<bool> flushPendingUndos() override {
    calls_.add(u"flush"_qs);
    co_return true;
  }
  QCoro::Task<> openInSystemPlayer(WindowContext, MediaEntry item) override {
    calls_.add(u"player"_qs, {item});
    co_return;
  }
  QCoro::Task<> reveal(WindowContext, MediaEntry item) override {
    calls_.add(u"reveal"_qs, {item});
    co_return;
  }
  bool hasUndo() const override { return undo; }
  // Set by the test. Neither `trash` nor `undoTrash` changes it, so a test that expects the undo
  // offer to appear or go must flip it by hand.
  bool undo = false;

 private:
  Calls& calls_;
};

// A lock whose state is the notifier `open`, which starts out unlocked. Tests may set `open`
// directly to act out a change that the window did not ask for, and no line is recorded then.
class FakeHiddenLock final : public WindowHiddenLock {
 public:
  explicit FakeHiddenLock(Calls& calls) : calls_(calls) {}
  const core::ValueNotifier<bool>& unlocked() const override { return open; }
  void setActive(bool active) override {
    calls_.add(active ? u"lock active"_qs : u"lock inactive"_qs);
    // Turning the lock inactive also closes it, while turning it active leaves `open` as it was. A
    // test that goes inactive and active again therefore ends up locked until something unlocks
    // it.
    if (!active) open.set(false);
  }
  QCoro::Task<> reloadDuration() override {
    calls_.add(u"lock duration"_qs);
    co_return;
  }
  const core::ValueNotifier<bool>& openedUnsecured() const override { return unsecured; }
  QCoro::Task<views::HiddenUnlockResult> unlock(QString) override {
    calls_.add(u"unlock"_qs);
    // The password is ignored and `answer` decides. An answer other than `unlocked` leaves `open`
    // untouched rather than closing it.
    if (answer == views::HiddenUnlockResult::unlocked) open.set(true);
    co_return answer;
  }
  void openWithoutLock() override {
    calls_.add(u"open without lock"_qs);
    open.set(true);
  }
  void lockNow() override {
    calls_.add(u"lock now"_qs);
    open.set(false);
  }
  core::ValueNotifier<bool> open{true};
  core::ValueNotifier<bool> unsecured{false};
  views::HiddenUnlockResult answer = views::HiddenUnlockResult::unlocked;

 private:
  Calls& calls_;
};

// Reads of the dismissed card wait until the test answers them, in any order.
class FakeBackup final : public WindowBackupFacade {
 public:
  explicit FakeBackup(Calls& calls) : calls_(calls) {}
  core::Stream<BackupStatus> statusChanges() const override { return statuses.stream(); }
  void startWatching() override { calls_.add(u"backup watch"_qs); }
  void stopWatching() override { calls_.add(u"backup stop"_qs); }
  std::vector<BackupNotice> notices(const BackupStatus& status, QDateTime) const override {
    // Without an account there are no cards. With account "a1" there are two, "first-a1" and then
    // "second-a1", so a test can dismiss the first and see whether the second takes its place. The
    // ids carry the account, which keeps the cards of two accounts apart.
    if (!status.accountId) return {};
    return {{BackupCardKind::signIn, u"first-"_qs + *status.accountId},
            {BackupCardKind::stalled, u"second-"_qs + *status.accountId}};
  }
  QCoro::Task<bool> isIntroAnswered() override { co_return introAnswered; }
  void showIntro(WindowContext, BackupStatus status) override {
    // A status without an account records "intro " with the trailing space still there.
    calls_.add(u"intro "_qs + status.accountId.value_or(QString()));
  }
  QCoro::Task<> sendNow() override {
    calls_.add(u"send now"_qs);
    // The call is recorded before the throw, so a test can tell a failed attempt from one never
    // made. `pauseOrResume` does likewise but throws another type, which lets the two failures be
    // told apart.
    if (actionsFail) throw std::runtime_error("sem rede");
    co_return;
  }
  QCoro::Task<> pauseOrResume() override {
    calls_.add(u"pause or resume"_qs);
    if (actionsFail) throw std::invalid_argument("sem motor");
    co_return;
  }
  QCoro::Task<QSet<QString>> excludedFolders() override {
    // Reads of the excluded folders leave no line in the list, whether they fail or not.
    if (excludedFails) throw std::runtime_error("sem pastas");
    co_return excluded;
  }
  QCoro::Task<> setFolderIncluded(QString rootId, bool included) override {
    // The root id is cut to four characters, as item keys are, so a line looks like "included abcd
    // true".
    calls_.add(u"included "_qs + rootId.left(4) + (included ? u" true"_qs : u" false"_qs));
    if (includeFails) throw std::runtime_error("sem backup");
    co_return;
  }
  QCoro::Task<std::optional<QString>> dismissedCard(QString accountId) override {
    // A failing read throws at once and never joins `pendingReads`, so there is nothing for
    // `answerRead` to answer.
    if (readFails) throw std::runtime_error("sem preferências");
    auto gate = std::make_shared<core::Publisher<std::optional<QString>>>();
    // The read is queued before the first suspension, so a test can answer it as soon as the call
    // has returned.
    pendingReads.push_back({accountId, gate});
    std::optional<QString> answer;
    // A flag of its own is needed because nullopt is a proper answer, meaning that no card was
    // dismissed, and `answer` also starts as nullopt.
    bool done = false;
    // The listener writes to locals by reference. They live in the coroutine's frame together with
    // the subscription, so they stay valid for as long as the loop below waits.
    auto subscription = gate->stream().listen([&](const std::optional<QString>& value) {
      answer = value;
      done = true;
    });
    // Gives the event loop a turn about every millisecond until the answer arrives. There is no
    // time limit: a read that no test answers stays suspended.
    while (!done) {
      auto waiting = QCoro::sleepFor(std::chrono::milliseconds(1));
      co_await std::move(waiting);
    }
    co_return answer;
  }
  QCoro::Task<> setDismissedCard(QString accountId, QString noticeId) override {
    calls_.add(u"dismissed "_qs + accountId + u' ' + noticeId);
    co_return;
  }
  // Answers the pending read of that account.
  void answerRead(const QString& accountId, std::optional<QString> value) {
    // Takes the oldest read of that account, so two reads for "a1" are answered in the order they
    // were asked, by two calls. If none is pending, nothing happens and the value is dropped.
    for (auto it = pendingReads.begin(); it != pendingReads.end(); ++it) {
      if (it->first == accountId) {
        // The gate is copied out because erasing destroys the stored pair. The read is off the
        // list before its answer goes out, so whatever the answer sets off can queue a new read
        // without disturbing this loop.
        auto gate = it->second;
        pendingReads.erase(it);
        gate->publish(value);
        return;
      }
    }
  }

  core::Publisher<BackupStatus> statuses;
  std::vector<std::pair<QString, std::shared_ptr<core::Publisher<std::optional<QString>>>>>
      pendingReads;
  bool introAnswered = true;
  QSet<QString> excluded;
  bool excludedFails = false;
  bool includeFails = false;  // setFolderIncluded throws after recording the call
  bool readFails = false;     // reads of the dismissed card fail
  bool actionsFail = false;   // send now and pause or resume throw

 private:
  Calls& calls_;
};

class FakeCloud final : public WindowCloud {
 public:
  explicit FakeCloud(Calls& calls) : calls_(calls) {}
  bool enabled() const override { return on; }
  bool downloadRunning() const override { return downloading; }
  // The one flag `on` stands for both an enabled cloud and a loaded catalogue, so the state
  // between them, enabled but still loading, cannot be set up here.
  bool catalogLoaded() const override { return on; }
  QCoro::Task<> download(WindowContext, WindowItems items) override {
    calls_.add(u"download"_qs, items);
    co_return;
  }
  // The list of cloud-only items is empty whatever `on` says, and asking for it leaves no line.
  QCoro::Task<WindowItems> cloudOnlyEntries() override { co_return WindowItems(); }
  QCoro::Task<> restore(WindowContext, WindowItems items) override {
    calls_.add(u"restore"_qs, items);
    co_return;
  }
  QCoro::Task<> purge(WindowContext, WindowItems items, bool whole) override {
    calls_.add(whole ? u"purge all"_qs : u"purge"_qs, items);
    co_return;
  }
  QCoro::Task<> restoreOne(WindowContext, MediaEntry item) override {
    calls_.add(u"restore one"_qs, {item});
    co_return;
  }
  QCoro::Task<> chooseDownloadFolder(WindowContext) override { co_return; }
  bool on = false;
  bool downloading = false;

 private:
  Calls& calls_;
};

class FakeAlbums final : public WindowAlbumActions {
 public:
  explicit FakeAlbums(Calls& calls) : calls_(calls) {}
  QCoro::Task<> rename(WindowContext, qint64 id, QString name) override {
    // The name is appended after `arg`, so a percent sign in it is kept as typed and not taken for
    // a placeholder. Album 7 gives "rename 7 " and then the name.
    calls_.add(u"rename %1 "_qs.arg(id) + name);
    co_return;
  }
  QCoro::Task<> setCover(WindowContext, qint64 id, MediaEntry item) override {
    calls_.add(u"cover %1"_qs.arg(id), {item});
    co_return;
  }
  QCoro::Task<> removeItems(WindowContext, qint64 id, WindowItems items) override {
    calls_.add(u"remove from %1"_qs.arg(id), items);
    co_return;
  }
  QCoro::Task<> addItems(WindowContext, qint64 id, WindowItems items, QString) override {
    calls_.add(u"add to %1"_qs.arg(id), items);
    co_return;
  }
  QCoro::Task<> pickAlbum(WindowContext, std::vector<views::AlbumSummary>, QRectF anchor,
                          WindowItems items) override {
    // The anchor is kept apart from the recorded line, which names just the items. Each new call
    // overwrites it.
    lastAnchor = anchor;
    calls_.add(u"picker"_qs, items);
    co_return;
  }
  QCoro::Task<> reorder(std::vector<qint64>) override { co_return; }
  QCoro::Task<std::optional<qint64>> create(WindowContext, WindowItems items) override {
    calls_.add(u"new album"_qs, items);
    // Answers without an id, so code that goes on to open the new album gets none to open.
    co_return std::optional<qint64>();
  }
  QCoro::Task<bool> deleteAlbum(WindowContext, qint64 id, QPointer<SectionNavigation>) override {
    calls_.add(u"delete album %1"_qs.arg(id));
    co_return true;
  }
  QRectF lastAnchor;

 private:
  Calls& calls_;
};

class FakeSidebar final : public WindowSidebar {
 public:
  FakeSidebar(Calls& calls, library::LibraryRootStore& roots) : calls_(calls), roots_(roots) {}
  std::vector<library::LibraryRoot> roots() const override {
    // Without `fixed` the store is asked anew at each call, so roots added during a test show up.
    // An empty vector in `fixed` is not the same as nullopt: it means a library with no roots.
    return fixed ? *fixed : roots_.currentRoots();
  }
  std::vector<views::AlbumSummary> albums() const override { return {}; }
  void close() override { calls_.add(u"sidebar closed"_qs); }
  const views::SidebarState& state() const override { return shown; }
  core::Stream<views::SidebarState> states() const override { return publisher.stream(); }
  // Publishes a new sidebar state.
  void publish(views::SidebarState next) {
    // The field is replaced before publishing, so a listener that calls `state()` while handling
    // the event already sees the new value.
    shown = std::move(next);
    publisher.publish(shown);
  }
  std::optional<std::vector<library::LibraryRoot>> fixed;  // in place of the store's roots
  views::SidebarState shown;
  core::Publisher<views::SidebarState> publisher;

 private:
  Calls& calls_;
  library::LibraryRootStore& roots_;
};

class FakeDialogs final : public WindowDialogs {
 public:
  explicit FakeDialogs(Calls& calls) : calls_(calls) {}
  QCoro::Task<> settings(WindowContext, WindowSettingsSection section,
                         views::SettingsDialogActions) override {
    // The section is recorded as its enum number, so reordering the enum changes the expected
    // lines. The other dialogs finish at once and record nothing.
    calls_.add(u"settings %1"_qs.arg(int(section)));
    co_return;
  }
  QCoro::Task<> about(WindowContext) override { co_return; }
  QCoro::Task<> whatsNew(WindowContext) override { co_return; }
  QCoro::Task<> keyboardShortcuts(WindowContext) override { co_return; }
  QCoro::Task<> signIn(WindowContext) override { co_return; }

 private:
  Calls& calls_;
};

class FakeTransfers final : public WindowTransferWatcher {
 public:
  explicit FakeTransfers(Calls& calls) : calls_(calls) {}
  void start() override { calls_.add(u"transfers start"_qs); }
  void stop() override { calls_.add(u"transfers stop"_qs); }

 private:
  Calls& calls_;
};

// Each opening of a section shows the rig's `shown` state and records its events.
class FakeViewState final : public WindowViewState {
 public:
  FakeViewState(views::LibraryViewState& shown, Calls& calls,
                core::Publisher<views::LibraryViewState>& states)
      : shown_(shown), calls_(calls), states_(states) {}
  void add(views::LibraryViewEvent event) override {
    if (const auto* opened = std::get_if<views::SectionOpened>(&event)) {
      calls_.add(u"opened "_qs + opened->section.id() + (opened->locked ? u" locked"_qs : u""_qs));
    } else if (const auto* lock = std::get_if<views::SectionLockChanged>(&event)) {
      calls_.add(lock->locked ? u"view locked"_qs : u"view unlocked"_qs);
    } else if (std::holds_alternative<views::FilterChanged>(event)) {
      calls_.add(u"filter"_qs);
    }
  }
  const views::LibraryViewState& state() const override { return shown_; }
  core::Stream<views::LibraryViewState> states() const override { return states_.stream(); }
  void close() override { calls_.add(u"view closed"_qs); }

 private:
  views::LibraryViewState& shown_;
  Calls& calls_;
  core::Publisher<views::LibraryViewState>& states_;
};

class NoPicker final : public library::FolderPicker {
 public:
  QCoro::Task<std::optional<QString>> chooseFolder() override { co_return answer; }
  // Empty until a test sets it, which reads as a folder dialog closed without a choice.
  std::optional<QString> answer;
};
class WindowStateRig {
 public:
  WindowStateRig() {
    // Fixes the language to English, so expected texts do not depend on the machine's locale. It
    // comes before any window state, which is built over this same widget.
    new l10n::LocalizationScope(window.get(), l10n::appLocalizationDelegates(),
                                l10n::appSupportedLocales(), l10n::LocaleId{u"en"_qs, {}, {}});
  }
  ~WindowStateRig() {
    // The window state goes first, so that writes it starts while being destroyed are queued ahead
    // of the marker write below.
    state.reset();
    // Writes reach the file in order: once this one is written, those the window left
    // running are too, and nothing touches the rig after it goes.
    vellora::testing::await(rig.prefsFile->write(u"window_rig_done"_qs, std::nullopt));
    // Library actions may still be running without the window. They are waited for here because
    // the members they could reach are destroyed as soon as this body ends.
    vellora::testing::spinUntil([&] { return rig.service->pendingActions() == 0; });
  }

  // A new window state over the rig (the old one disposed).
  LibraryWindowState& makeState() {
    // Assigning alone would build the new state while the old one was still alive and listening to
    // the same publishers. References from earlier calls of `makeState()` are dead after this
    // line.
    state.reset();
    state = std::make_unique<LibraryWindowState>(services(), window.get());
    return *state;
  }

  // The rig's services, as a window state or a window takes them.
  LibraryWindowServices services(WindowService* nativeWindow = nullptr) {
    // Nearly all of it is references into the rig or lambdas holding `this`, so the result must
    // not outlive the rig. `realDialogs` is read at this moment: set it before `makeState()`. A
    // window passed in replaces `windowService` here alone, as `closeGuard` was already built over
    // the rig's own. The file check is case-sensitive: "a.txt" is unsupported, "a.TXT" passes.
    return LibraryWindowServices{
        .library = *rig.service,
        .preferences = rig.desktopPreferences,
        .closeGuard = closeGuard,
        .layout = layout,
        .window = nativeWindow ? *nativeWindow : windowService,
        .timers = rig.timers,
        .folderRoots = folderRoots,
        .toasts = toasts,
        .selectionActions = selectionActions,
        .hiddenLock = hiddenLock,
        .backup = backup,
        .cloud = cloud,
        .albums = albums,
        .sidebar = sidebar,
        .dialogs = realDialogs ? *realDialogs : static_cast<WindowDialogs&>(dialogs),
        .transfers = transfers,
        .openViewState =
            [this] { return std::make_unique<FakeViewState>(shown, calls, viewStates); },
        .timelineOrder = [this] { return order; },
        .setTimelineOrder = [this](views::TimelineOrder next) { order = next; },
        .openUrl =
            [this](const QUrl& url) {
              opened.push_back(url);
              return true;
            },
        .isSupportedFile = [](const QString& name) { return !name.endsWith(u".txt"); },
    };
  }

  // Shows a new view state: the current section's holder publishes it.
  void publishView(views::LibraryViewState next) {
    shown = std::move(next);
    viewStates.publish(shown);
  }

  // The items the current section shows.
  void show(std::vector<MediaEntry> items, QSet<QString> favourites = {}) {
    // Changes the state without publishing it, so holders see it at their next `state()` read; use
    // `publishView` to announce a change. Favourites are replaced too, and leaving them out clears
    // the earlier ones. They are matched by full keys, not the shortened ones in the call list.
    shown.items = views::SectionItems(library::IndexItemList(std::move(items)));
    shown.favoriteKeys = std::move(favourites);
  }

  std::optional<QString> stored(const QString& key) {
    // A second `PreferencesFile` on the same path reads what is on disk, not what the rig's own
    // object may hold in memory. A write still under way may therefore not show yet.
    return vellora::testing::await(
        PreferenceStore(std::make_shared<PreferencesFile>(rig.prefsFile->path())).getString(key));
  }

  // Members are built from top to bottom and destroyed in reverse, and many take references to
  // earlier ones: `remover` needs `index`, which needs `cleanup`, which needs the catalogue in
  // `rig`. Keep a new member below all it uses and above `state`.
  vellora::testing::LibraryRig rig;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Calls calls;
  WindowService windowService{[] { return static_cast<QWidget*>(nullptr); }};
  WindowCloseGuard closeGuard{windowService};
  // Publishing bounds here acts out a move or resize. The layout controller saves on the rig's
  // manual timers, so its delay passes when a test advances them, not with the clock.
  core::Publisher<MgWindowBounds> moves;
  WindowLayoutPreferences layoutPreferences{rig.preferences};
  WindowLayoutController layout{moves.stream(), layoutPreferences, rig.timers};
  library::LibraryLinkCleanup cleanup{rig.catalog};
  library::LibraryIndex index{*rig.service, cleanup, rig.timers};
  library::CatalogLinkPurger purger{rig.catalog};
  library::RemoveLibraryRoot remover{*rig.service, index, purger};
  NoPicker picker;
  kit::MgToastController toasts{rig.timers};
  library::FolderRootsController folderRoots{picker, rig.roots, toasts, remover};
  FakeSelectionActions selectionActions{calls};
  FakeHiddenLock hiddenLock{calls};
  FakeBackup backup{calls};
  FakeCloud cloud{calls};
  FakeAlbums albums{calls};
  FakeSidebar sidebar{calls, rig.roots};
  FakeDialogs dialogs{calls};
  // The app's dialogs in place of the fake, when a test sets them.
  WindowDialogs* realDialogs = nullptr;
  FakeTransfers transfers{calls};
  views::LibraryViewState shown;
  core::Publisher<views::LibraryViewState> viewStates;
  views::TimelineOrder order = views::TimelineOrder::newestFirst;
  std::vector<QUrl> opened;
  // Declared last so that it would be destroyed before everything it refers to, even without the
  // reset in the destructor.
  std::unique_ptr<LibraryWindowState> state;
};

}  // namespace vellora::shell::testing
