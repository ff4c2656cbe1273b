#pragma once

#include "app/shell/window/window_collaborators.h"

#include <memory>

namespace vellora::views {
class AlbumActions;
class HiddenLockController;
class LibraryViewStateHolder;
class SidebarStateHolder;
}  // namespace vellora::views

// The library window's collaborators over the app's own services. Each adapter holds what it
// adapts, so the service lives as long as the window needs it. UI thread only.

namespace vellora::shell {

// The Hidden section's lock as the window drives it.
class WindowHiddenLockOver final : public WindowHiddenLock {
 public:
  explicit WindowHiddenLockOver(std::shared_ptr<views::HiddenLockController> lock);
  const core::ValueNotifier<bool>& unlocked() const override;
  void setActive(bool active) override;
  QCoro::Task<> reloadDuration() override;
  const core::ValueNotifier<bool>& openedUnsecured() const override;
  QCoro::Task<views::HiddenUnlockResult> unlock(QString reason) override;
  void openWithoutLock() override;
  void lockNow() override;

 private:
  std::shared_ptr<views::HiddenLockController> lock_;
};

// The album commands; the album of an id is looked up in the sidebar's albums.
class WindowAlbumActionsOver final : public WindowAlbumActions {
 public:
  WindowAlbumActionsOver(std::shared_ptr<views::AlbumActions> actions,
                         const WindowSidebar& sidebar);
  QCoro::Task<> rename(WindowContext context, qint64 albumId, QString name) override;
  QCoro::Task<> setCover(WindowContext context, qint64 albumId, library::MediaEntry item) override;
  QCoro::Task<> removeItems(WindowContext context, qint64 albumId, WindowItems items) override;
  QCoro::Task<> addItems(WindowContext context, qint64 albumId, WindowItems items,
                         QString albumName) override;
  QCoro::Task<> pickAlbum(WindowContext context, std::vector<views::AlbumSummary> albums,
                          QRectF anchor, WindowItems items) override;
  QCoro::Task<> reorder(std::vector<qint64> albumIds) override;
  QCoro::Task<std::optional<qint64>> create(WindowContext context, WindowItems items) override;
  QCoro::Task<bool> deleteAlbum(WindowContext context, qint64 albumId,
                                QPointer<SectionNavigation> navigation) override;

 private:
  views::AlbumSummary albumOf(qint64 albumId) const;

  std::shared_ptr<views::AlbumActions> actions_;
  const WindowSidebar& sidebar_;
};

// The sidebar's state holder, started at once and closed with the window.
class WindowSidebarOver final : public WindowSidebar {
 public:
  explicit WindowSidebarOver(std::shared_ptr<views::SidebarStateHolder> holder);
  ~WindowSidebarOver() override;
  std::vector<library::LibraryRoot> roots() const override;
  std::vector<views::AlbumSummary> albums() const override;
  void close() override;
  const views::SidebarState& state() const override;
  core::Stream<views::SidebarState> states() const override;
  views::SidebarStateHolder& holder() { return *holder_; }

 private:
  std::shared_ptr<views::SidebarStateHolder> holder_;
};

// One opening of a section over the library's view state holder.
class WindowViewStateOver final : public WindowViewState {
 public:
  explicit WindowViewStateOver(std::shared_ptr<views::LibraryViewStateHolder> holder);
  ~WindowViewStateOver() override;
  void add(views::LibraryViewEvent event) override;
  const views::LibraryViewState& state() const override;
  core::Stream<views::LibraryViewState> states() const override;
  void close() override;

 private:
  std::shared_ptr<views::LibraryViewStateHolder> holder_;
};

}  // namespace vellora::shell
