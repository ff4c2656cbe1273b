#pragma once

#include "app/core/state_holder.h"
#include "app/core/stream.h"
#include "app/views/sidebar/sidebar_state.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellora::views {

class SidebarSources;

// The sidebar's state for one library window: created with the window, sent SidebarStarted
// at once and closed with it. It follows the roots, the library listing (each listing value
// asks for the folder tree again), the albums, their membership, the section counts and the
// cloud trash, one subscription each, and publishes one SidebarState.
//
// Folder-tree refreshes coalesce: one computation at a time, and any number of requests
// during it make exactly one more after it. A failing tree keeps the previous one; a failing
// album, membership, counts or cloud-trash stream keeps its previous value and stays followed.
// After close() nothing more is published.
//
// Holds the sources, which must outlive it. UI thread only.
class SidebarStateHolder : public core::EventStateHolder<SidebarEvent, SidebarState> {
 public:
  explicit SidebarStateHolder(const SidebarSources& sources);
  ~SidebarStateHolder() override;

  // Ends every subscription, in the order roots, listing, albums, membership, counts, cloud
  // trash; a tree still being computed is dropped when it arrives.
  void close();
  bool isClosed() const { return closed_; }
  bool refreshingTree() const { return treeRunning_; }

 protected:
  QCoro::Task<> onEvent(SidebarEvent event) override;

 private:
  QCoro::Task<> start();
  QCoro::Task<> refreshTree();
  void publish(const SidebarStateChanges& changes);

  const SidebarSources& sources_;
  core::Subscription roots_;
  core::Subscription listing_;
  core::Subscription albums_;
  core::Subscription membership_;
  core::Subscription counts_;
  core::Subscription cloudTrash_;
  bool treeRunning_ = false;
  bool treeWanted_ = false;
  bool closed_ = false;
  // Tells a refresh that resumes after the holder was destroyed to touch nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vellora::views
