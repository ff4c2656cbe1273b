/*
 * Connects the window's own interfaces to the controllers, commands and state holders of the
 * views. Calls are passed through with little added: several album commands turn an album id into
 * the summary the sidebar lists for it, and the setActive() flag becomes entering or leaving the
 * section. The sidebar and view adapters hold their state holder through a shared pointer, close
 * it when destroyed, and pass its state on as a reference and as a stream.
 */
#include "app/shell/window/window_adapters.h"

#include "app/shell/section_navigation.h"
#include "app/views/albums/album_actions.h"
#include "app/views/albums/album_picker_panel.h"
#include "app/views/albums/album_window_steps.h"
#include "app/views/hidden/hidden_lock_controller.h"
#include "app/views/sidebar/sidebar_state_holder.h"
#include "app/views/state/library_view_state_holder.h"

namespace vellora::shell {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

// ---- the Hidden lock ----

WindowHiddenLockOver::WindowHiddenLockOver(std::shared_ptr<views::HiddenLockController> lock)
    : lock_(std::move(lock)) {}

// Hands out the lock's own notifier, so listeners hear its changes directly; lock_ keeps the
// controller alive.
const core::ValueNotifier<bool>& WindowHiddenLockOver::unlocked() const {
  return lock_->unlocked();
}

// Keeps no record of the last value, so two calls with the same value enter or leave twice.
void WindowHiddenLockOver::setActive(bool active) {
  if (active) {
    lock_->enterSection();
  } else {
    lock_->leaveSection();
  }
}

QCoro::Task<> WindowHiddenLockOver::reloadDuration() {
  auto reloading = lock_->reloadLockDuration();
  co_await std::move(reloading);
}

const core::ValueNotifier<bool>& WindowHiddenLockOver::openedUnsecured() const {
  return lock_->openedUnsecured();
}

QCoro::Task<views::HiddenUnlockResult> WindowHiddenLockOver::unlock(QString reason) {
  auto unlocking = lock_->unlock(std::move(reason));
  const views::HiddenUnlockResult result = co_await std::move(unlocking);
  co_return result;
}

void WindowHiddenLockOver::openWithoutLock() {
  lock_->openWithoutLock();
}

void WindowHiddenLockOver::lockNow() {
  lock_->lock();
}

// ---- the album commands ----

WindowAlbumActionsOver::WindowAlbumActionsOver(std::shared_ptr<views::AlbumActions> actions,
                                               const WindowSidebar& sidebar)
    : actions_(std::move(actions)), sidebar_(sidebar) {}

// An id the sidebar does not list still gives a usable argument: with albums 3 and 5 listed,
// asking for 7 returns a summary whose id is 7 and whose other fields keep their defaults.
views::AlbumSummary WindowAlbumActionsOver::albumOf(qint64 albumId) const {
  for (const views::AlbumSummary& album : sidebar_.albums()) {
    if (album.id == albumId) return album;
  }
  views::AlbumSummary unknown;
  unknown.id = albumId;
  return unknown;
}

// The summary is looked up as the coroutine starts, before its first wait, so it shows the sidebar
// as of the call.
QCoro::Task<> WindowAlbumActionsOver::rename(WindowContext context, qint64 albumId, QString name) {
  auto renaming = actions_->renameAlbum(std::move(context), albumOf(albumId), std::move(name));
  co_await std::move(renaming);
}

QCoro::Task<> WindowAlbumActionsOver::setCover(WindowContext context, qint64 albumId,
                                               library::MediaEntry item) {
  auto setting = actions_->setCover(std::move(context), albumOf(albumId), std::move(item));
  co_await std::move(setting);
}

QCoro::Task<> WindowAlbumActionsOver::removeItems(WindowContext context, qint64 albumId,
                                                  WindowItems items) {
  auto removing = actions_->removeFromAlbum(std::move(context), albumOf(albumId), std::move(items));
  co_await std::move(removing);
}

// Passes the id and the caller's album name along without a sidebar lookup, unlike the commands
// above.
QCoro::Task<> WindowAlbumActionsOver::addItems(WindowContext context, qint64 albumId,
                                               WindowItems items, QString albumName) {
  auto adding =
      actions_->addToAlbum(std::move(context), albumId, std::move(items), std::move(albumName));
  co_await std::move(adding);
}

// The albums to choose from are the caller's list, not a fresh read of the sidebar, and the cover
// thumbnails go in as a default value.
QCoro::Task<> WindowAlbumActionsOver::pickAlbum(WindowContext context,
                                                std::vector<views::AlbumSummary> albums,
                                                QRectF anchor, WindowItems items) {
  auto picking = actions_->chooseAlbumAndAdd(std::move(context), std::move(albums), anchor,
                                             views::AlbumCoverThumbnails{}, std::move(items));
  co_await std::move(picking);
}

QCoro::Task<> WindowAlbumActionsOver::reorder(std::vector<qint64> albumIds) {
  auto reordering = actions_->reorderAlbums(std::move(albumIds));
  co_await std::move(reordering);
}

// An empty id is passed on as it came, so the caller can tell that no album id was given back.
QCoro::Task<std::optional<qint64>> WindowAlbumActionsOver::create(WindowContext context,
                                                                  WindowItems items) {
  auto creating = actions_->createAlbum(std::move(context), std::move(items));
  const std::optional<qint64> id = co_await std::move(creating);
  co_return id;
}

// The QPointer turns null if the navigation is deleted while this waits, so its holder can test
// for that.
QCoro::Task<bool> WindowAlbumActionsOver::deleteAlbum(WindowContext context, qint64 albumId,
                                                      QPointer<SectionNavigation> navigation) {
  auto deleting = views::deleteAlbumFromWindow(*actions_, std::move(context), std::move(navigation),
                                               albumOf(albumId));
  const bool deleted = co_await std::move(deleting);
  co_return deleted;
}

// ---- the sidebar ----

WindowSidebarOver::WindowSidebarOver(std::shared_ptr<views::SidebarStateHolder> holder)
    : holder_(std::move(holder)) {
  // The start event is sent here, so creating the adapter already sets the holder going. A view
  // state gets its events from outside, through add().
  holder_->add(views::SidebarStarted{});
}

// Closes the holder for its other owners too, instead of just letting go of it.
WindowSidebarOver::~WindowSidebarOver() {
  close();
}

// Returns a copy, which stays valid when the holder moves on to a new state; state() returns a
// reference instead.
std::vector<library::LibraryRoot> WindowSidebarOver::roots() const {
  return holder_->state().roots;
}

std::vector<views::AlbumSummary> WindowSidebarOver::albums() const {
  return holder_->state().albums;
}

void WindowSidebarOver::close() {
  // The check lets close() be called by hand and again by the destructor, and allows for another
  // owner having closed the shared holder.
  if (!holder_->isClosed()) holder_->close();
}

const views::SidebarState& WindowSidebarOver::state() const {
  return holder_->state();
}

core::Stream<views::SidebarState> WindowSidebarOver::states() const {
  return holder_->states();
}

// ---- one opening of a section ----

WindowViewStateOver::WindowViewStateOver(std::shared_ptr<views::LibraryViewStateHolder> holder)
    : holder_(std::move(holder)) {}

// Ends the holder together with this opening, even when nobody called close() before.
WindowViewStateOver::~WindowViewStateOver() {
  close();
}

void WindowViewStateOver::add(views::LibraryViewEvent event) {
  holder_->add(std::move(event));
}

const views::LibraryViewState& WindowViewStateOver::state() const {
  return holder_->state();
}

core::Stream<views::LibraryViewState> WindowViewStateOver::states() const {
  return holder_->states();
}

void WindowViewStateOver::close() {
  if (!holder_->isClosed()) holder_->close();
}

}  // namespace vellora::shell
