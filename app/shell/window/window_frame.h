#pragma once

#include "app/kit/qf/icons.h"
#include "app/library/library_root.h"
#include "app/shell/library_section.h"
#include "app/views/data/album_list.h"
#include "app/views/sidebar/sidebar_state.h"
#include "app/views/state/library_view_state.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::shell {

// What one build of the library window reads, gathered so that the frame's rules are plain
// functions of it.
struct WindowFrameInputs {
  LibrarySection section;
  const views::LibraryViewState* view = nullptr;  // none before the first section
  const views::SidebarState* sidebar = nullptr;
  bool viewerOpen = false;
  bool preferencesLoaded = false;
  bool scanning = false;
  bool justScanned = false;
  bool onLinux = false;
  bool onApple = false;
  bool customTitleStrip = false;
  bool sidebarVisible = true;
  bool inspectorVisible = true;
  int selectionClass = 0;
};

// The values a build derives from its inputs.
struct WindowFrameValues {
  bool contentNonEmpty = false;
  bool filterDefault = true;
  bool rootsLoaded = false;
  bool hasRoots = false;
  bool hiddenLocked = false;
  // A folder section's key split at its first "/".
  QString folderRootId;
  QString folderRelativePath;
  std::optional<library::LibraryRoot> currentRoot;
  std::optional<views::AlbumSummary> currentAlbum;
  bool scanningPlaceholder = false;
  // The number of items the current section holds by the sidebar's counts.
  qint64 sectionCount = 0;
};

WindowFrameValues deriveFrameValues(const WindowFrameInputs& in);

// The title of the section alone ("Timeline", a folder's last segment, an album's name).
QString sectionTitle(const l10n::AppLocalizations& texts, const WindowFrameInputs& in,
                     const WindowFrameValues& values);
// Whether the title carries the item count: the preferences and the view are loaded, no
// scanning placeholder, Hidden not locked, not the calendar, and not an empty timeline under
// the default filter.
bool titleHasCount(const WindowFrameInputs& in, const WindowFrameValues& values);
// The section title with its count where it has one.
QString titleWithCount(const l10n::AppLocalizations& texts, const WindowFrameInputs& in,
                       const WindowFrameValues& values);
// "{title} — Vellora" of the title with its count.
QString nativeWindowTitle(const l10n::AppLocalizations& texts, const WindowFrameInputs& in,
                          const WindowFrameValues& values);

// What fills the main area.
enum class MainAreaKind { empty, locked, content };
MainAreaKind mainAreaKind(const WindowFrameInputs& in, const WindowFrameValues& values);

// One control of the toolbar's trailing side, in order. Icon buttons and the empty-trash text
// button are keyed; the zoom control has no key.
enum class ToolbarControlKind { iconButton, textButton, zoom };
struct ToolbarControl {
  QString key;
  ToolbarControlKind kind = ToolbarControlKind::iconButton;
  kit::QfIcons icon = kit::QfIcons::filter;
  bool enabled = true;
  bool active = false;

  bool operator==(const ToolbarControl&) const = default;
};

inline const QString kAlbumMoreKey = QStringLiteral("window-album-more");
inline const QString kRestoreKey = QStringLiteral("window-cloud-trash-restore");
inline const QString kPurgeKey = QStringLiteral("window-cloud-trash-purge");
inline const QString kEmptyTrashKey = QStringLiteral("window-cloud-trash-empty");
inline const QString kHiddenLockKey = QStringLiteral("window-hidden-lock");
inline const QString kFolderRevealKey = QStringLiteral("window-folder-reveal");
inline const QString kFolderRescanKey = QStringLiteral("window-folder-rescan");
inline const QString kFolderMoreKey = QStringLiteral("window-folder-more");
inline const QString kFilterKey = QStringLiteral("window-filter");
inline const QString kZoomKey = QStringLiteral("window-zoom");
inline const QString kInspectorToggleKey = QStringLiteral("window-inspector-toggle");
inline const QString kSidebarToggleKey = QStringLiteral("window-sidebar-toggle");
inline const QString kSectionTitleKey = QStringLiteral("window-section-title");

// The trailing controls that show for the inputs, with their enable and active states.
std::vector<ToolbarControl> trailingToolbar(const WindowFrameInputs& in,
                                            const WindowFrameValues& values);

// The tile edge of a zoom step (96, 128, 176, 240, 320 px; clamped).
int tileEdgeOfZoomStep(int step);

}  // namespace vellora::shell
