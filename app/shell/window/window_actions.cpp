/*
 * Turns the window's present state into the record of menu and key callbacks, and carries out the
 * steps behind them. windowActions() reads section, selection, viewer, zoom, cloud and backup once
 * to decide which callbacks exist, while the callbacks hold a pointer to the state and look up the
 * target items when they run. Service tasks that nobody waits for go to runDetached(). Steps that
 * touch the state after an await take its alive token first and check it afterwards, because the
 * window may be gone by then.
 */
#include "app/shell/window/window_actions.h"

#include "app/backup/actions/run_logged_backup_action.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/dialog_count.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/library_service.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_settings_dialog.h"
#include "app/shell/window_close_guard.h"
#include "app/shell/window_layout_controller.h"
#include "app/shell/window_service.h"
#include "app/views/filter/filter_popover.h"

#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::shell {

namespace {

// Runs a step whose task nobody waits for; it goes on after the caller returns.
void runDetached(QCoro::Task<> task) {
  // A QCoro task starts running when it is called, so its body has already reached its first
  // suspension here. Letting the handle go does not cancel the rest.
  Q_UNUSED(task);
}

WindowContext contextOf(const LibraryWindowState& state) {
  return WindowContext(state.hostContext());
}

// Empty outside an album section, which makes the album steps below do nothing there. The cast
// only serves to reach navigation(); nothing is modified through it here.
std::optional<qint64> currentAlbum(const LibraryWindowState& state) {
  const LibrarySection& section =
      const_cast<LibraryWindowState&>(state).navigation().currentSection();
  if (section.kind() != SectionKind::album) return std::nullopt;
  return section.albumId();
}

// The backup prompt's guarded call: one at a time, a failure logged under its label.
QCoro::Task<> guardedBackupCall(LibraryWindowState& state, QString label,
                                std::function<QCoro::Task<>()> call) {
  // The busy flag goes up before the first suspension, so a second start ends here until the first
  // has finished. Sending and pausing share the flag: while one runs, the other is dropped, not
  // queued.
  if (state.backupPromptBusy()) co_return;
  state.setBackupPromptBusy(true);
  const std::weak_ptr<bool> alive = state.aliveToken();
  auto running = backup::runLoggedBackupAction(std::move(label), std::move(call));
  co_await std::move(running);
  // The state may be gone after the await, so the token is asked before the flag is touched.
  if (!alive.expired()) state.setBackupPromptBusy(false);
}

// Every item of the view's list, in its order.
QSet<QString> listedKeys(const LibraryWindowState& state) {
  QSet<QString> keys;
  if (!state.viewState()) return keys;
  const views::SectionItems& items = state.viewState()->state().items;
  keys.reserve(qsizetype(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) keys.insert(items[i].key());
  return keys;
}

// Asks to keep both anchor and focus, where deselecting keeps only the focus.
void selectAllItems(LibraryWindowState& state) {
  state.selection().setSelection(listedKeys(state), std::nullopt, std::nullopt,
                                 kit::SelectionKeep{.anchor = true, .focus = true});
}

// The list comes from the cloud service, not from the view or the selection, and nothing is
// downloaded when it comes back empty.
QCoro::Task<> downloadAllCloudItems(LibraryWindowState& state) {
  const std::weak_ptr<bool> alive = state.aliveToken();
  WindowCloud& cloud = state.services().cloud;
  auto listing = cloud.cloudOnlyEntries();
  WindowItems items = co_await std::move(listing);
  if (alive.expired() || items.empty()) co_return;
  auto downloading = cloud.download(contextOf(state), std::move(items));
  co_await std::move(downloading);
  if (!alive.expired()) state.bumpRevision();
}

QCoro::Task<> openFilter(LibraryWindowState& state) {
  WindowViewState* view = state.viewState();
  if (!view) co_return;
  // The popover hangs from the toolbar's filter button: without it on screen there is nowhere
  // to anchor it.
  QWidget* opener = state.filterAnchor();
  if (!opener || !opener->isVisible()) co_return;
  // The backup filter needs the loaded catalog and is left out in the cloud trash.
  const bool backupFilter =
      state.services().cloud.catalogLoaded() && !state.inSection(SectionKind::cloudTrash);
  const std::weak_ptr<bool> alive = state.aliveToken();
  LibraryWindowState* target = &state;
  auto opening = views::openFilterPopover(opener, std::nullopt, view->state().filter, backupFilter,
                                          [alive, target](const views::TimelineFilter& filter) {
                                            // The popover may report a filter after the window or
                                            // its view has gone. The view state is fetched again
                                            // rather than kept from the opening, since it may have
                                            // been replaced in between.
                                            if (alive.expired() || !target->viewState()) return;
                                            target->viewState()->add(views::FilterChanged{filter});
                                          });
  co_await std::move(opening);
}

QCoro::Task<> undoLastTrash(LibraryWindowState& state) {
  const std::weak_ptr<bool> alive = state.aliveToken();
  auto undoing = state.services().selectionActions.undoTrash(contextOf(state));
  co_await std::move(undoing);
  if (!alive.expired()) state.bumpRevision();
}

// The items are taken by value so that the coroutine's frame owns them; a reference could dangle
// once the caller has returned.
QCoro::Task<> trashThenBump(LibraryWindowState& state, WindowItems items) {
  const std::weak_ptr<bool> alive = state.aliveToken();
  auto trashing = state.services().selectionActions.trash(contextOf(state), std::move(items));
  co_await std::move(trashing);
  if (!alive.expired()) state.bumpRevision();
}

QCoro::Task<> downloadThenBump(LibraryWindowState& state, WindowItems items) {
  const std::weak_ptr<bool> alive = state.aliveToken();
  auto downloading = state.services().cloud.download(contextOf(state), std::move(items));
  co_await std::move(downloading);
  if (!alive.expired()) state.bumpRevision();
}

}  // namespace

// ---- steps on items ----

void openItem(LibraryWindowState& state, const library::MediaEntry& item) {
  views::focusItem(state.navigation(), state.selection(), item.key());
}

bool allFavourites(const LibraryWindowState& state, const WindowItems& items) {
  // all_of gives true for an empty range, so without this check an empty list would count as all
  // favourites.
  if (items.empty() || !state.viewState()) return false;
  const QSet<QString>& favourites = state.viewState()->state().favoriteKeys;
  return std::all_of(items.begin(), items.end(), [&](const library::MediaEntry& item) {
    return favourites.contains(item.key());
  });
}

void favouriteItems(LibraryWindowState& state, WindowItems items, bool favourite) {
  if (items.empty()) return;
  runDetached(state.services().selectionActions.setFavourite(contextOf(state), std::move(items),
                                                             favourite));
}

void toggleFavouriteItems(LibraryWindowState& state, WindowItems items) {
  // Read before the items are moved away. Of 3 items with 2 favourites allFavourites() is false,
  // so all 3 are marked; with 3 favourites it is true and all 3 are unmarked.
  const bool favourite = !allFavourites(state, items);
  favouriteItems(state, std::move(items), favourite);
}

void addItemsToAlbum(LibraryWindowState& state, WindowItems items) {
  if (items.empty()) return;
  // A 2 x 2 point at the main area's horizontal centre, 8 px below its top.
  QRectF anchor;
  if (QWidget* area = state.mainArea()) {
    // The point is mapped to window coordinates. In an area 800 wide whose corner lies at (200,
    // 50), the point (400, 8) becomes (600, 58), and the rectangle starts at x 599 so that 600 is
    // its middle.
    const QPoint top = area->mapTo(area->window(), QPoint(area->width() / 2, 8));
    anchor = QRectF(top.x() - 1, top.y(), 2, 2);
  }
  runDetached(state.services().albums.pickAlbum(contextOf(state), state.services().sidebar.albums(),
                                                anchor, std::move(items)));
}

void hideItems(LibraryWindowState& state, WindowItems items) {
  if (items.empty()) return;
  WindowSelectionActions& actions = state.services().selectionActions;
  if (state.inSection(SectionKind::hidden)) {
    runDetached(actions.setHidden(contextOf(state), std::move(items), false));
  } else {
    runDetached(actions.hideWithUnlock(contextOf(state), std::move(items)));
  }
}

void downloadItems(LibraryWindowState& state, WindowItems items) {
  if (items.empty()) return;
  runDetached(downloadThenBump(state, std::move(items)));
}

void revealItems(LibraryWindowState& state, WindowItems items) {
  // Revealing takes exactly one item, so a longer list is ignored rather than cut to its first.
  if (items.size() != 1) return;
  runDetached(state.services().selectionActions.reveal(contextOf(state), items.front()));
}

void copyItems(LibraryWindowState& state, WindowItems items) {
  // Filtering comes before the empty check, so 2 items that are not local leave an empty list and
  // the service is not called.
  std::erase_if(items, [&](const library::MediaEntry& item) { return !state.isLocal(item); });
  if (items.empty()) return;
  runDetached(state.services().selectionActions.copyFiles(contextOf(state), std::move(items)));
}

void removeItemsFromAlbum(LibraryWindowState& state, WindowItems items) {
  // The album is read when the step runs, not when the menu was built; outside an album section
  // there is none and nothing happens.
  const std::optional<qint64> album = currentAlbum(state);
  if (!album || items.empty()) return;
  runDetached(state.services().albums.removeItems(contextOf(state), *album, std::move(items)));
}

void setAlbumCover(LibraryWindowState& state, const library::MediaEntry& item) {
  const std::optional<qint64> album = currentAlbum(state);
  if (!album) return;
  runDetached(state.services().albums.setCover(contextOf(state), *album, item));
}

void trashItems(LibraryWindowState& state, WindowItems items) {
  if (items.empty()) return;
  // Items listed here are in the trash already, so the same command purges them instead.
  if (state.inSection(SectionKind::cloudTrash)) {
    purgeFromCloudTrash(state, std::move(items));
    return;
  }
  runDetached(trashThenBump(state, std::move(items)));
}

void restoreFromCloudTrash(LibraryWindowState& state, WindowItems items) {
  if (items.empty()) return;
  runDetached(state.services().cloud.restore(contextOf(state), std::move(items)));
}

void purgeFromCloudTrash(LibraryWindowState& state, WindowItems items) {
  if (items.empty()) return;
  runDetached(state.services().cloud.purge(contextOf(state), std::move(items), false));
}

void restoreOneFromCloudTrash(LibraryWindowState& state, const library::MediaEntry& item) {
  runDetached(state.services().cloud.restoreOne(contextOf(state), item));
}

void openInSystemPlayer(LibraryWindowState& state, const library::MediaEntry& item) {
  runDetached(state.services().selectionActions.openInSystemPlayer(contextOf(state), item));
}

// ---- library and window ----

QCoro::Task<> addFolder(LibraryWindowState& state) {
  const std::weak_ptr<bool> alive = state.aliveToken();
  auto picking = state.services().folderRoots.pickAndAddFolder(contextOf(state));
  const std::optional<library::LibraryRoot> root = co_await std::move(picking);
  // The token is asked before mounted(), because mounted() reads the state itself.
  if (!root || alive.expired() || !state.mounted()) co_return;
  state.navigation().selectSection(LibrarySection::folder(root->id));
}

void rescanRoot(LibraryWindowState& state, std::optional<QString> rootId) {
  runDetached(state.services().library.rescan(std::move(rootId)));
}

void removeFolder(LibraryWindowState& state, const library::LibraryRoot& root) {
  // The root is a by-value parameter, so the coroutine's frame holds its own copy after the
  // caller's reference has gone. The lambda captures nothing: captures would live in the temporary
  // closure, which is destroyed before the coroutine could resume.
  auto removing = [](LibraryWindowState& state, library::LibraryRoot root) -> QCoro::Task<> {
    auto asking = library::removeFolderFromWindow(state, std::move(root));
    co_await std::move(asking);
  }(state, root);
  runDetached(std::move(removing));
}

void showFolder(LibraryWindowState& state, const QString& folderKey) {
  library::showSelectedFolder(state, folderKey, state.services().openUrl);
}

// Unlike the item steps, this one passes an empty list on: a new album may start without items.
QCoro::Task<> createAlbum(LibraryWindowState& state, WindowItems items) {
  auto creating = state.services().albums.create(contextOf(state), std::move(items));
  co_await std::move(creating);
}

void startRenamingAlbum(LibraryWindowState& state, qint64 albumId, bool fromToolbar,
                        const std::function<bool()>& startTitleEditor) {
  // The function is tested before the call, since calling an empty std::function throws.
  if (fromToolbar && startTitleEditor && startTitleEditor()) return;
  state.albumBeingRenamed().set(albumId);
}

void openSettings(LibraryWindowState& state, WindowSettingsSection section) {
  // Over a confirmation or any other modal the settings would open behind it.
  if (kit::modalDialogCount().count() > 0) return;
  runDetached(
      state.services().dialogs.settings(contextOf(state), section, settingsDialogActions(state)));
}

// ---- the menu bar's record ----

WindowActions windowActions(LibraryWindowState& state) {
  WindowActions a;
  // The callbacks capture this pointer and outlive the call, so they must not be run once the
  // state is gone.
  LibraryWindowState* s = &state;
  const LibraryWindowServices& services = state.services();
  // The rules below treat class 1 as one target item and class 2 as more than one.
  const int selectionClass = state.selectionClass();
  const bool viewerOpen = state.viewerOpen();
  const bool hidden = state.inSection(SectionKind::hidden);
  const bool cloudTrash = state.inSection(SectionKind::cloudTrash);
  const bool cloud = services.cloud.enabled();
  const bool downloading = services.cloud.downloadRunning();
  const bool empty = state.contentEmpty();
  const bool album = state.inSection(SectionKind::album);
  const SelectionRecord& record = state.selectionRecord();
  const int zoom = state.zoomStep();

  // -- on the target items --
  if (!viewerOpen && selectionClass == 1) {
    a.open = [s] {
      const WindowItems items = s->targetItems();
      if (!items.empty()) openItem(*s, items.front());
    };
  }
  if (selectionClass >= 1 && !hidden && !cloudTrash) {
    a.favouriteRemoves = allFavourites(state, state.targetItems());
    a.favourite = [s] { toggleFavouriteItems(*s, s->targetItems()); };
    a.addToAlbum = [s] { addItemsToAlbum(*s, s->targetItems()); };
  }
  if (selectionClass >= 1 && !cloudTrash) a.hide = [s] { hideItems(*s, s->targetItems()); };
  // Needs cloud-only targets and no running download. The callback comes back after a download
  // only when the record is built anew.
  if (cloud && !cloudTrash && !downloading && record.cloudOnly) {
    a.download = [s] { downloadItems(*s, s->targetItems()); };
  }
  if (selectionClass == 1 && record.singleAvailable && !record.cloudOnly) {
    a.reveal = [s] { revealItems(*s, s->targetItems()); };
  }
  // A single item must be available and not cloud-only. Several are let through as they are,
  // because copyItems() drops those that are not local and does nothing if none is left.
  if (!cloudTrash && (selectionClass == 2 ||
                      (selectionClass == 1 && record.singleAvailable && !record.cloudOnly))) {
    a.copy = [s] { copyItems(*s, s->targetItems()); };
  }
  if (album && selectionClass >= 1) {
    a.removeFromAlbum = [s] { removeItemsFromAlbum(*s, s->targetItems()); };
  }
  if (album && selectionClass == 1) {
    a.setCover = [s] {
      const WindowItems items = s->targetItems();
      if (items.size() == 1) setAlbumCover(*s, items.front());
    };
  }
  if (selectionClass >= 1) a.trash = [s] { trashItems(*s, s->targetItems()); };
  if (cloudTrash && selectionClass >= 1) {
    a.restoreFromCloudTrash = [s] { restoreFromCloudTrash(*s, s->targetItems()); };
    a.deleteForever = [s] { purgeFromCloudTrash(*s, s->targetItems()); };
  }
  if (cloudTrash && !empty) {
    // Takes the whole list of the view, whatever is selected, and tests the view again because it
    // may have closed since the record was built.
    a.emptyCloudTrash = [s] {
      if (!s->viewState()) return;
      runDetached(s->services().cloud.purge(contextOf(*s),
                                            s->viewState()->state().items.list().toVector(), true));
    };
  }

  // -- selection and view --
  if (!empty && !viewerOpen) {
    a.selectAll = [s] { selectAllItems(*s); };
    a.selectDay = [s] { s->gridController().selectDay(s->selection()); };
  }
  if (!state.selection().selected().isEmpty() && !viewerOpen) {
    a.deselectAll = [s] {
      s->selection().setSelection({}, std::nullopt, std::nullopt,
                                  kit::SelectionKeep{.anchor = false, .focus = true});
    };
  }
  // A filter that matches nothing leaves the content empty, so a non-default filter keeps this
  // action available; otherwise it could not be reset from here. Having no view counts as a
  // default filter.
  const bool filterDefault = !state.viewState() || state.viewState()->state().filter.isDefault();
  if (!state.inSection(SectionKind::calendar) && (!empty || !filterDefault) && !viewerOpen) {
    a.filter = [s] { runDetached(openFilter(*s)); };
  }
  a.newestFirstCurrent = services.timelineOrder() == views::TimelineOrder::newestFirst;
  a.newestFirst = [s] { s->services().setTimelineOrder(views::TimelineOrder::newestFirst); };
  a.oldestFirst = [s] { s->services().setTimelineOrder(views::TimelineOrder::oldestFirst); };
  // Steps run from 0 to 4, and 2 is actual size. At 4 zoomIn is absent, at 0 zoomOut, at 2
  // actualSize; at 3 all three are present.
  if (!viewerOpen && zoom < 4) a.zoomIn = [s] { s->setZoomStep(s->zoomStep() + 1); };
  if (!viewerOpen && zoom > 0) a.zoomOut = [s] { s->setZoomStep(s->zoomStep() - 1); };
  if (!viewerOpen && zoom != 2) a.actualSize = [s] { s->setZoomStep(2); };
  if (!viewerOpen) {
    a.toggleSidebar = [s] { runDetached(s->services().layout.toggleSidebar()); };
  }
  a.toggleInspectorOrInfo = [s] {
    // Tested when run, so one callback serves both cases: the viewer's info while the viewer is
    // open, the inspector otherwise.
    if (s->viewerOpen()) {
      s->setViewerInfo(!s->viewerInfo());
    } else {
      runDetached(s->services().layout.toggleInspector());
    }
  };
  a.toggleFullScreen = [s] { runDetached(s->services().window.toggleFullScreen()); };
  std::vector<LibrarySection> sections = {
      LibrarySection::of(SectionKind::timeline), LibrarySection::of(SectionKind::calendar),
      LibrarySection::of(SectionKind::favourites), LibrarySection::of(SectionKind::videos),
      LibrarySection::of(SectionKind::hidden)};
  if (cloud) sections.push_back(LibrarySection::of(SectionKind::cloudTrash));
  for (const LibrarySection& section : sections) {
    // The section is captured by value, because the vector it comes from ends with this function.
    a.sections.emplace_back(section, [s, section] { s->selectSectionByCommand(section); });
  }
  if (cloud) {
    a.showCloudTrash = [s] {
      s->selectSectionByCommand(LibrarySection::of(SectionKind::cloudTrash));
    };
  }

  // -- library and window --
  a.addFolder = [s] { runDetached(addFolder(*s)); };
  if (cloud && !downloading) a.downloadAll = [s] { runDetached(downloadAllCloudItems(*s)); };
  if (!services.sidebar.roots().empty()) a.rescanAll = [s] { rescanRoot(*s, std::nullopt); };
  a.newAlbum = [s] {
    WindowItems items;
    // Items are taken along only from a selection outside Hidden, which keeps hidden items out of
    // the new album. In other cases the list stays empty and the album is created without items.
    if (!s->selection().selected().isEmpty() && !s->inSection(SectionKind::hidden)) {
      items = s->targetItems();
    }
    runDetached(createAlbum(*s, std::move(items)));
  };
  if (services.selectionActions.hasUndo()) a.undo = [s] { runDetached(undoLastTrash(*s)); };
  const BackupStatus& backup = state.backupStatus();
  if (backupCanRunNow(backup)) {
    a.runBackupNow = [s] {
      // The facade is looked up when the callback runs, and a start dropped by the busy check
      // never calls it.
      WindowBackupFacade* facade = &s->services().backup;
      runDetached(
          guardedBackupCall(*s, u"o Enviar agora"_s, [facade] { return facade->sendNow(); }));
    };
  }
  if (backupCanPauseOrResume(backup)) {
    a.backupPaused = backup.userPaused;
    a.pauseOrResumeBackup = [s] {
      WindowBackupFacade* facade = &s->services().backup;
      runDetached(guardedBackupCall(*s, u"o Pausar ou Retomar"_s,
                                    [facade] { return facade->pauseOrResume(); }));
    };
  }
  if (backup.signedIn) {
    a.backupSettings = [s] { openSettings(*s, WindowSettingsSection::backup); };
  }
  a.openSettings = [s] { openSettings(*s, WindowSettingsSection::appearance); };
  a.about = [s] { runDetached(s->services().dialogs.about(contextOf(*s))); };
  a.whatsNew = [s] { runDetached(s->services().dialogs.whatsNew(contextOf(*s))); };
  a.keyboardShortcuts = [s] {
    runDetached(s->services().dialogs.keyboardShortcuts(contextOf(*s)));
  };
  a.helpPage = [s] { s->services().openUrl(WindowLinks::communityPage()); };
  a.secondHelpPage = [s] { s->services().openUrl(WindowLinks::webSite()); };
  a.sendFeedback = [s] {
    // Without a host widget there is no localization to ask, so the subject stays empty and the
    // mail link is opened all the same.
    QWidget* context = s->hostContext();
    const QString subject = context ? l10n::AppLocalizations::of(context)->reportProblemMailSubject(
                                          QString::fromLatin1(kFeedbackVersion))
                                    : QString();
    s->services().openUrl(WindowLinks::feedbackMail(WindowLinks::contactAddress(), subject));
  };
  a.quit = [s] { runDetached(s->services().closeGuard.closeWindow()); };
  a.closeWindow = [s] { runDetached(s->services().window.close()); };
  return a;
}

// ---- addresses ----

QUrl WindowLinks::communityPage() {
  // QStringLiteral needs a string literal, so the macro must expand to one or this does not
  // compile.
  return QUrl(QStringLiteral(VELLORA_COMMUNITY_URL));
}

QUrl WindowLinks::webSite() {
  return QUrl(QStringLiteral(VELLORA_WEBSITE_URL));
}

QString WindowLinks::contactAddress() {
  return QStringLiteral(VELLORA_CONTACT_ADDRESS);
}

// The subject "A&B+C" gives the query "subject=A%26B%2BC". The encoded bytes are plain ASCII, so
// fromLatin1() loses nothing.
QUrl WindowLinks::feedbackMail(const QString& address, const QString& subject) {
  QUrl url;
  url.setScheme(u"mailto"_s);
  // A mailto address goes into the path, as this scheme has no host part.
  url.setPath(address);
  // Every character outside the unreserved set is percent-encoded, "+" included, which some
  // mail programs would otherwise read as a space.
  url.setQuery(u"subject="_s + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
               QUrl::StrictMode);
  return url;
}

}  // namespace vellora::shell
