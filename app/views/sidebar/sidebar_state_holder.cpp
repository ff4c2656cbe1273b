/*
 * Keeps the sidebar's state by turning each feed's values into events and each event into a
 * published copy of the state. The start event subscribes to the feeds and loads the roots once;
 * new roots and index changes also ask for the folder tree, which comes back as an event of its
 * own. Work that waits can outlive the holder, so after each wait it checks that the holder still
 * exists, then whether it is closed.
 */
#include "app/views/sidebar/sidebar_state_holder.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/views/sidebar/sidebar_sources.h"

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace vellora::views {
namespace {

void logSidebarStreamError(const std::exception_ptr& error) {
  core::logLine(u"barra lateral",
                u"falha ao ler os álbuns ou as coleções: "_s + core::errorTypeName(error));
}

qint64 rootsTotal(const library::FolderTree& tree) {
  qint64 total = 0;
  for (const library::FolderTreeNode& root : tree) total += root.entry.count;
  return total;
}

}  // namespace

SidebarStateHolder::SidebarStateHolder(const SidebarSources& sources)
    : EventStateHolder(SidebarState{}), sources_(sources) {}

SidebarStateHolder::~SidebarStateHolder() {
  close();
}

// Can be called more than once, and the destructor calls it too. The listeners hold a bare pointer
// to the holder, so they are cancelled before it goes away.
void SidebarStateHolder::close() {
  if (closed_) return;
  closed_ = true;
  roots_.cancel();
  listing_.cancel();
  albums_.cancel();
  membership_.cancel();
  counts_.cancel();
  cloudTrash_.cancel();
}

void SidebarStateHolder::publish(const SidebarStateChanges& changes) {
  emitState(state().copyWith(changes));
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<> SidebarStateHolder::onEvent(SidebarEvent event) {
  // An event still waiting when the holder closes has no effect.
  if (closed_) co_return;
  if (std::holds_alternative<SidebarStarted>(event)) {
    auto starting = start();
    co_await std::move(starting);
  } else if (auto* roots = std::get_if<SidebarRootsChanged>(&event)) {
    publish({.roots = roots->roots, .rootsLoaded = true});
    // Not awaited, so later events need not wait for the tree; the result arrives as
    // SidebarTreeLoaded.
    refreshTree();
  } else if (auto* tree = std::get_if<SidebarTreeLoaded>(&event)) {
    publish({.folderTree = tree->tree, .totalCount = tree->total});
  } else if (auto* toggled = std::get_if<SidebarFolderToggled>(&event)) {
    QSet<QString> keys = state().expandedKeys;
    if (toggled->expanded) {
      keys.insert(toggled->key);
    } else {
      keys.remove(toggled->key);
    }
    publish({.expandedKeys = std::move(keys)});
  } else if (auto* albums = std::get_if<SidebarAlbumsChanged>(&event)) {
    publish({.albums = albums->albums});
  } else if (auto* membership = std::get_if<SidebarMembershipChanged>(&event)) {
    publish({.albumMembership = membership->membership});
  } else if (auto* counts = std::get_if<SidebarCountsChanged>(&event)) {
    publish({.sectionCounts = counts->counts});
  } else if (auto* trash = std::get_if<SidebarCloudTrashChanged>(&event)) {
    publish({.cloudCatalogActive = trash->active, .cloudTrashCount = trash->count});
  }
}

// Subscribes to the roots before loading them, so that a change during the load is not missed. The
// active() tests keep a second start event from subscribing twice.
QCoro::Task<> SidebarStateHolder::start() {
  if (!roots_.active()) {
    roots_ = sources_.roots().listen(
        [this](const library::RootList& roots) { add(SidebarRootsChanged{roots}); });
  }

  const std::weak_ptr<int> alive = alive_;
  try {
    auto loading = sources_.currentRoots();
    library::RootList roots = co_await std::move(loading);
    // The order matters: closed_ is a member and may be read only once the holder is known to
    // exist.
    if (alive.expired() || closed_) co_return;
    publish({.roots = std::move(roots), .rootsLoaded = true});
  } catch (...) {
    if (alive.expired()) co_return;
    // A failed load is logged and goes no further, so the other feeds below are still started.
    core::logLine(u"barra lateral",
                  u"falha ao ler as pastas: "_s + core::errorTypeName(std::current_exception()));
  }
  if (closed_) co_return;

  if (!listing_.active()) {
    listing_ = sources_.mediaListing().listen(
        [this](const library::LibraryIndexState&) { refreshTree(); });
  }
  if (!albums_.active()) {
    albums_ = sources_.albums().listen(
        [this](const std::vector<AlbumSummary>& albums) { add(SidebarAlbumsChanged{albums}); },
        logSidebarStreamError);
  }
  if (!membership_.active()) {
    membership_ = sources_.membership().listen(
        [this](const AlbumMembership& membership) { add(SidebarMembershipChanged{membership}); },
        logSidebarStreamError);
  }
  if (!counts_.active()) {
    counts_ = sources_.counts().listen(
        [this](const SectionCounts& counts) { add(SidebarCountsChanged{counts}); },
        logSidebarStreamError);
  }
  if (!cloudTrash_.active()) {
    cloudTrash_ = sources_.cloudTrash().listen(
        [this](const CloudTrashValue& value) {
          add(SidebarCloudTrashChanged{value.active, value.count});
        },
        logSidebarStreamError);
  }
}

// Runs one computation at a time and merges requests that come in meanwhile: three calls during a
// run lead to one more pass, not three.
QCoro::Task<> SidebarStateHolder::refreshTree() {
  if (closed_) co_return;
  if (treeRunning_) {
    treeWanted_ = true;
    co_return;
  }
  treeRunning_ = true;
  const std::weak_ptr<int> alive = alive_;
  try {
    do {
      // Cleared before the wait, so that a request made during it is seen by the loop condition.
      treeWanted_ = false;
      auto computing = sources_.folderTree();
      library::FolderTree tree = co_await std::move(computing);
      if (alive.expired()) co_return;
      if (closed_) break;
      // Added up first, because the next line moves the tree away.
      const qint64 total = rootsTotal(tree);
      add(SidebarTreeLoaded{std::move(tree), total});
    } while (treeWanted_ && !closed_);
  } catch (...) {
    if (alive.expired()) co_return;
    core::logLine(u"barra lateral", u"falha ao ler a árvore das pastas: "_s +
                                        core::errorTypeName(std::current_exception()));
  }
  // Reached after a failure as well. If it stayed true, every later call would only set
  // treeWanted_ and the tree would never be read again.
  treeRunning_ = false;
}

}  // namespace vellora::views
