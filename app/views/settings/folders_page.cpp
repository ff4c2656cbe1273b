/*
 * Shows the library folders with their size and backup switch, the buttons to add and rescan, and
 * the download folder. The page keeps little state of its own: folder states, scanning and backup
 * settings arrive as streams, and their changes call rebuild(), with build() laying out the rows
 * from the current values. Sizes are read in the background and remembered by root id, so a
 * rebuilt row can show them at once. Adding, removing, rescanning and choosing a folder are left
 * to the callbacks in FoldersPageActions, which may be unset.
 */
#include "app/views/settings/folders_page.h"
#include "app/l10n/number_format.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/checkbox.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/views/settings/settings_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

namespace {

// Destroying a QCoro task does not stop its coroutine, so the work started from a press or a
// rebuild goes on without being awaited. Its errors reach no caller.
void startDetachedFolderTask(QCoro::Task<> task) {
  Q_UNUSED(task);
}

MgStyledLabel* folderLine(const QString& text, bool strong, int maxLines = 2) {
  auto* label = new MgStyledLabel(text, [strong](const QWidget* place) {
    return strong ? QfTypography::title14(place)
                  : QfTypography::style(place, 13, QfPalette::of(place).secondaryText());
  });
  label->setWordWrap(true);
  // Caps a wrapped label at `maxLines` lines plus 2 pixels: with a line spacing of 17 and two
  // lines the limit is 36, and longer text is cut off.
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 2);
  return label;
}

}  // namespace

FoldersPage::FoldersPage(SettingsFolderRoots& roots, SettingsBackupFacade& backup,
                         FoldersPageActions actions, QWidget* parent)
    : SettingsPage(parent),
      roots_(roots),
      backup_(backup),
      actions_(std::move(actions)),
      backupFolders_(backup) {
  subscriptions_.push_back(roots_.states().listen([this](const SettingsFoldersState& state) {
    // Covers an account that signs in while the page is open. Once the settings have a value,
    // further folder changes do not start the watch again.
    if (state.signedIn && !backupFolders_.settings().value()) backupFolders_.watchSettings();
    rebuild();
  }));
  subscriptions_.push_back(roots_.scanningChanges().listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(
      backupFolders_.settings().changes().listen([this](const auto&) { rebuild(); }));
  // Handles the state the page is created with: an account already signed in needs its watch
  // started here, without waiting for a change.
  if (roots_.state().signedIn) backupFolders_.watchSettings();
  rebuild();
}

// Asks for a root's size once. Each finished reading rebuilds the page and each rebuild comes back
// here, so without the early return the readings would never end.
void FoldersPage::readSize(const QString& rootId) {
  if (sizes_.contains(rootId)) return;
  // The marker is stored before the task starts. A failed reading leaves it at -1, so the row goes
  // without a size and the root is not asked about again.
  sizes_.insert(rootId, -1);  // asked
  startDetachedFolderTask(readSizeTask(this, alive_, rootId));
}

// The page may be destroyed while the size is being read, so the task carries a weak token beside
// the page pointer. The pointer is used before the await and then not until the token has been
// checked; the failure path does not touch it.
QCoro::Task<> FoldersPage::readSizeTask(FoldersPage* page, std::weak_ptr<bool> alive, QString id) {
  qint64 bytes = -1;
  try {
    auto reading = page->roots_.rootBytes(id);
    bytes = co_await std::move(reading);
  } catch (const std::exception&) {
    co_return;
  }
  if (alive.expired()) co_return;
  page->sizes_.insert(id, bytes);
  page->rebuild();
}

// Builds one folder's row from the given state and starts its size reading if none was asked for
// yet.
QWidget* FoldersPage::rootRow(const library::LibraryRoot& root, const SettingsFoldersState& state,
                              QWidget* parent) {
  const auto texts = l10n::AppLocalizations::of(this);
  const auto core = l10n::VelloraCoreLocalizations::of(this);
  // Built inside the page, so that its labels take the page's theme as they are made.
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("settings-folder-") + root.id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(0);

  auto* icon = new QfIcon(root.available ? QfIcons::folder : QfIcons::warning, 16);
  icon->setContentsMargins(0, 2, 0, 0);
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addSpacing(8);

  auto* text = new QWidget(row);
  auto* lines = new QVBoxLayout(text);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  lines->addWidget(folderLine(root.displayName, true));
  MgStyledLabel* path = folderLine(root.path, false);
  // Keeps the path readable in right-to-left languages, where its separators could otherwise be
  // reordered. Plain text, set next, stops a folder name with angle brackets from being taken for
  // markup.
  path->setLayoutDirection(Qt::LeftToRight);
  path->setTextFormat(Qt::PlainText);
  lines->addWidget(path);
  // The line grows from the count: count C and size S give "C · S", and a root that is unavailable
  // with status U gives "U · C · S". A negative size means not known yet and is left out, while 0
  // is shown.
  QString sizeLine = texts->itemsCount(state.itemCounts.value(root.id, 0));
  const qint64 bytes = sizes_.value(root.id, -1);
  if (bytes >= 0)
    sizeLine += QStringLiteral(" · ") + l10n::formatByteSize(bytes, &*core, core->localeName());
  if (!root.available)
    sizeLine = texts->folderStatusUnavailable() + QStringLiteral(" · ") + sizeLine;
  lines->addWidget(folderLine(sizeLine, false, 1));
  if (state.signedIn) {
    const std::optional<BackupSettings>& backup = backupFolders_.settings().value();
    // The settings list what is left out, so a root is included when its id is absent: with "a"
    // excluded, "a" is unticked and "b" ticked. Until the settings have arrived, the box shows as
    // ticked.
    const bool included = !backup || !backup->excludedFolders.contains(root.id);
    auto* box = new QfCheckbox(
        included, [this, id = root.id](bool on) { startDetachedFolderTask(toggleBackup(id, on)); },
        texts->includedInBackup());
    box->setObjectName(QStringLiteral("settings-folder-in-backup-") + root.id);
    lines->addWidget(box, 0, Qt::AlignLeft);
  }
  layout->addWidget(text, 1);
  layout->addSpacing(8);

  auto* remove = new MgButton(texts->removeFolder(), [this, root] {
    if (actions_.removeFolder) actions_.removeFolder(root);
  });
  remove->setObjectName(QStringLiteral("settings-folder-remove-") + root.id);
  layout->addWidget(remove, 0, Qt::AlignTop);
  readSize(root.id);
  return row;
}

// Does not touch the row itself: the page is rebuilt by the constructor's listener when the backup
// settings change.
QCoro::Task<> FoldersPage::toggleBackup(QString rootId, bool included) {
  auto changing = backupFolders_.changeFolderBackup(std::move(rootId), included);
  co_await std::move(changing);
}

// The setting object outlives single rebuilds, so an ordinary rebuild reuses the loaded download
// folder and does not read it again.
QWidget* FoldersPage::downloadRow(const SettingsFoldersState& state) {
  QStringList key;
  for (const library::LibraryRoot& root : state.roots) key << root.id;
  // A new set or order of roots builds the row afresh.
  if (!download_ || key != downloadKey_) {
    downloadKey_ = key;
    // An unset action is replaced by a task that finishes at once, so the setting gets a callable
    // function in either case.
    download_ = std::make_unique<DownloadFolderSetting>(
        actions_.chooseDownloadFolder
            ? actions_.chooseDownloadFolder
            : std::function<QCoro::Task<>()>([]() -> QCoro::Task<> { co_return; }),
        [this] { return roots_.downloadRootId(); });
    // The listener is attached before reload() starts, so that the loaded folder id leads to a
    // rebuild.
    downloadSubscription_ =
        download_->folderId().changes().listen([this](const auto&) { rebuild(); });
    startDetachedFolderTask(download_->reload());
  }
  const auto texts = l10n::AppLocalizations::of(this);
  const std::optional<QString>& id = download_->folderId().value();
  std::optional<QString> name;
  // The id counts only if it names a current root. For an id that is unset or no longer in the
  // list, `name` stays empty and the row offers to choose a folder, not to change it.
  for (const library::LibraryRoot& root : state.roots) {
    if (id && root.id == *id) name = root.displayName;
  }
  auto* button =
      new MgButton(name ? texts->downloadFolderChange() : texts->downloadFolderChoose(), {});
  button->setObjectName(QStringLiteral("settings-download-folder-change"));
  if (actions_.chooseDownloadFolder) {
    button->setOnPress([this] { startDetachedFolderTask(download_->change()); });
  }
  QWidget* row = settingsRow(
      texts->downloadFolderTitle(),
      name ? texts->downloadFolderDescription(*name) : texts->downloadFolderNoneYet(), button);
  row->setObjectName(QStringLiteral("settings-download-folder"));
  return row;
}

void FoldersPage::build(QVBoxLayout& column) {
  // One copy of the state serves the whole build, so the rows, the buttons and the download row
  // agree with each other.
  const SettingsFoldersState state = roots_.state();
  const auto texts = l10n::AppLocalizations::of(this);
  column.addWidget(secondaryText(texts->libraryFoldersDescription()));
  column.addSpacing(12);
  // The empty message waits for the first load. Before that the list is empty too, but the other
  // branch then simply adds no rows.
  if (state.loaded && state.roots.empty()) {
    column.addSpacing(12);
    QWidget* empty = secondaryText(texts->noFoldersYet());
    empty->setObjectName(QStringLiteral("settings-folders-empty"));
    column.addWidget(empty);
    column.addSpacing(12);
  } else {
    for (const library::LibraryRoot& root : state.roots) {
      column.addWidget(rootRow(root, state, column.parentWidget()));
    }
  }
  column.addSpacing(12);
  auto* buttons = new QWidget;
  auto* wrap = new MgWrapLayout(8, Qt::AlignLeft, buttons);
  auto* add = new MgButton(texts->addFolder(), [this] {
    if (actions_.addFolder) actions_.addFolder();
  });
  add->setLeadingIcon(QfIcons::folderPlus);
  add->setObjectName(QStringLiteral("settings-folders-add"));
  wrap->addWidget(add);
  const std::optional<QString> scanning = roots_.scanningFolder();
  auto* rescan = new MgButton(texts->rescanAll(), {});
  rescan->setLeadingIcon(QfIcons::reload);
  rescan->setObjectName(QStringLiteral("settings-folders-rescan"));
  // Rescan gets a handler only when there is a folder to read and no scan is running; the change
  // of scanning state rebuilds the page and brings it back.
  if (!state.roots.empty() && !scanning) {
    rescan->setOnPress([this] {
      if (actions_.rescanAll) actions_.rescanAll();
    });
  }
  wrap->addWidget(rescan);
  column.addWidget(buttons);
  if (scanning) {
    column.addSpacing(8);
    QWidget* line = secondaryText(texts->readingFolder(*scanning));
    line->setObjectName(QStringLiteral("settings-folders-scanning"));
    line->setAccessibleDescription(QStringLiteral("live"));
    column.addWidget(line);
  }
  column.addSpacing(24);
  column.addWidget(downloadRow(state));
}

}  // namespace vellora::views
