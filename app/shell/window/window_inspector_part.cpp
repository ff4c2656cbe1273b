/*
 * Feeds the inspector panel from the library window and plugs the inspector and status bar into
 * the window's parts. On each refresh of a shown panel, windowInspectorInputs gathers the
 * selection, section facts, settings and callbacks into one fresh value and the panel receives it
 * whole. The callbacks lead back to the window state, so a click in the panel changes the window's
 * section or reveals an item.
 */
#include "app/shell/window/window_inspector_part.h"

#include "app/shell/window/library_window.h"
#include "app/shell/window/window_actions.h"
#include "app/shell/window/window_status_bar_part.h"
#include "app/shell/window_layout_controller.h"

namespace vellora::shell {

views::InspectorInputs windowInspectorInputs(LibraryWindow& window,
                                             const WindowInspectorSources& sources) {
  LibraryWindowState* state = &window.state();
  const WindowFrameInputs& frame = window.frameInputs();
  const WindowFrameValues& values = window.frameValues();
  views::InspectorInputs in;

  // Several selected keys are handed over as the model's own set (shared, not copied), so
  // that a large selection costs nothing per build; otherwise the one target item.
  const QSet<QString>& selected = state->selection().selected();
  // An open item takes precedence over a multiple selection, so the panel then describes the
  // window's target items. In that branch the single item is set only for exactly one target, and
  // no targets leave both the item and the keys empty.
  if (!state->navigation().openItem() && selected.size() >= 2) {
    in.selectedKeys = selected;
  } else {
    const WindowItems targets = state->targetItems();
    if (targets.size() == 1) in.item = targets.front();
    for (const library::MediaEntry& item : targets) in.selectedKeys.insert(item.key());
  }

  const SectionKind kind = frame.section.kind();
  in.sectionTitle = window.sectionTitleText();
  in.sectionCount = frame.view && frame.view->loaded ? qint64(frame.view->items.size()) : 0;
  if (kind == SectionKind::folder) in.sectionScope = frame.section.folderKey();
  // The size is marked as known only for an unfiltered timeline or folder; a filter would make the
  // shown items differ from the whole section.
  in.sectionSizeKnown =
      (kind == SectionKind::timeline || kind == SectionKind::folder) && values.filterDefault;
  in.referenceTime = state->services().timers.clock().now();
  if (sources.settings) {
    // An explicit time format wins; otherwise the chosen language decides, with English standing
    // in when none is chosen.
    const AppSettingsState& settings = sources.settings->state();
    in.hourFormat = settings.timeFormat.value_or(
        defaultTimeFormat(settings.language.value_or(l10n::AppLanguages::english)));
  }
  if (frame.sidebar) {
    for (const library::LibraryRoot& root : frame.sidebar->roots) {
      if (!root.available) in.unavailableRoots.insert(root.id);
    }
  }
  in.library = sources.library;
  // No presence source while the cloud catalog is inactive, which it always is for now.
  in.cloudSizeSource = sources.cloudRecords;
  in.cloudSizeForKeys = sources.cloudRecords;

  // The callbacks hold the state's address, so the state must outlive the panel's use of them.
  in.revealItem = [state](const library::MediaEntry& item) { revealItems(*state, {item}); };
  in.openFolder = [state](const QString& folderKey) {
    state->navigation().selectSection(LibrarySection::folder(folderKey));
  };
  in.openAlbum = [state](qint64 albumId) {
    state->navigation().selectSection(LibrarySection::album(albumId));
  };
  // Hidden items and the cloud trash are in no album the panel would offer.
  if (kind != SectionKind::hidden && kind != SectionKind::cloudTrash && frame.sidebar) {
    const views::SidebarState* sidebar = frame.sidebar;
    // The albums and memberships are captured by value, so the callback keeps answering from the
    // sidebar as it was at this refresh and does not depend on the sidebar pointer later.
    in.albumsOf = [albums = sidebar->albums,
                   membership = sidebar->albumMembership](const library::MediaEntry& item) {
      QList<views::InspectorAlbum> out;
      for (const views::AlbumSummary& album : albums) {
        const auto members = membership.constFind(album.id);
        if (members != membership.constEnd() && members->contains(item.key())) {
          out.append({album.id, album.name});
        }
      }
      return out;
    };
  }
  return in;
}

WindowInspectorPart::WindowInspectorPart(LibraryWindow& window, WindowInspectorSources sources)
    : window_(window), sources_(sources), panel_(new views::InspectorPanel) {
  panel_->setObjectName(QStringLiteral("window-inspector-body"));
}

WindowInspectorPart::~WindowInspectorPart() {
  // The panel has no parent at first, so this part frees it; if a later Qt parent has already
  // deleted it, the QPointer is null and the delete does nothing.
  delete panel_.data();
}

QWidget* WindowInspectorPart::widget() {
  return panel_;
}

void WindowInspectorPart::refresh() {
  if (!panel_) return;
  // A hidden panel starts no load; showing it builds the window, which refreshes it.
  if (!window_.state().services().layout.layout().inspectorVisible) return;
  panel_->setInputs(windowInspectorInputs(window_, sources_));
}

void useInspectorParts(LibraryWindowParts& parts, WindowInspectorSources sources) {
  // Each factory keeps its own copy of the source pointers, so the caller's struct may go away but
  // the objects it points to may not.
  parts.inspectorBody = [sources](LibraryWindow& w, QWidget*) -> std::unique_ptr<WindowPart> {
    return std::make_unique<WindowInspectorPart>(w, sources);
  };
  parts.statusBar = [sources](LibraryWindow& w, QWidget*) -> std::unique_ptr<WindowPart> {
    return std::make_unique<WindowStatusBarPart>(w, sources);
  };
}

}  // namespace vellora::shell
