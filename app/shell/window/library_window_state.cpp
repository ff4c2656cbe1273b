#include "app/shell/window/library_window_state.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/dialog_count.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/library_service.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/window_close_guard.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::shell {

namespace {

library::WindowSection::Kind windowSectionKindOf(SectionKind kind) {
  using K = library::WindowSection::Kind;
  switch (kind) {
    case SectionKind::timeline:
      return K::timeline;
    case SectionKind::calendar:
      return K::calendar;
    case SectionKind::favourites:
      return K::favourites;
    case SectionKind::videos:
      return K::videos;
    case SectionKind::hidden:
      return K::hidden;
    case SectionKind::cloudTrash:
      return K::trash;
    case SectionKind::album:
      return K::album;
    case SectionKind::folder:
      return K::folder;
  }
  return K::timeline;
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

LibraryWindowState::LibraryWindowState(LibraryWindowServices services, QWidget* context)
    : services_(std::move(services)), context_(context) {}

LibraryWindowState::~LibraryWindowState() {
  dispose();
}

QWidget* LibraryWindowState::hostContext() const {
  if (stack_) return stack_;
  return context_;
}

void LibraryWindowState::start() {
  if (started_ || disposed_) return;
  started_ = true;
  // 1. The selection, the navigation, the library's scans and availability, the Hidden lock.
  selectionConnection_ = connect(&selection_, &kit::SelectionModel::changed, this,
                                 &LibraryWindowState::onSelectionChanged);
  navigationConnection_ = connect(&navigation_, &SectionNavigation::changed, this,
                                  &LibraryWindowState::onNavigationChanged);
  scanSubscription_ = services_.library.scanProgress().changes().listen(
      [this](const library::ScanProgress&) { onScanProgress(); });
  changesSubscription_ =
      services_.library.changes().listen([this](bool) { recomputeSelectionRecord(); });
  lockSubscription_ =
      services_.hiddenLock.unlocked().changes().listen([this](bool) { onHiddenLockChanged(); });
  // 2. Undo periods still open end before the window closes.
  WindowSelectionActions* actions = &services_.selectionActions;
  undoTask_ = services_.closeGuard.addTask([actions] { return actions->flushPendingUndos(); });
  // 3. A scan may be running already.
  scanning_ = services_.library.scanProgress().value().rootName.has_value();
  // 4. The transfer progress.
  services_.transfers.start();
  // 5. The backup status.
  backupSubscription_ = services_.backup.statusChanges().listen(
      [this](const BackupStatus& status) { onBackupStatus(status); });
  services_.backup.startWatching();
  // 6. The sign-in dialogs hold the backup introduction back.
  signInConnection_ = connect(&kit::signInDialogCount(), &kit::MgDialogCount::openChanged, this,
                              &LibraryWindowState::onSignInDialogChanged);
  // 7. The first section.
  onNavigationChanged();
  // 8. The zoom step and the last section.
  auto loading = loadPreferences();
  Q_UNUSED(loading);
}

QCoro::Task<> LibraryWindowState::loadPreferences() {
  const std::weak_ptr<bool> alive = alive_;
  auto readingZoom = services_.preferences.readZoomStep();
  const int step = co_await std::move(readingZoom);
  if (alive.expired()) co_return;
  auto reloading = services_.hiddenLock.reloadDuration();
  co_await std::move(reloading);
  if (alive.expired()) co_return;
  auto readingSection = services_.preferences.section();
  const std::optional<QString> stored = co_await std::move(readingSection);
  if (alive.expired() || !mounted()) co_return;
  zoomStep_ = std::clamp(step, 0, 4);
  preferencesLoaded_ = true;
  rebuild();
  if (stored) {
    if (const std::optional<LibrarySection> section = parseSectionId(*stored)) {
      navigation_.selectSection(*section);
    }
  }
}

void LibraryWindowState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  alive_.reset();  // steps still awaiting something see it expire
  if (!started_) {
    viewState_.reset();
    return;
  }
  const bool inHidden = lastSection_.kind() == SectionKind::hidden && viewState_;
  services_.closeGuard.removeTask(undoTask_);
  undoTask_.reset();
  services_.transfers.stop();
  disconnect(signInConnection_);
  backupSubscription_.cancel();
  services_.backup.stopWatching();
  scanTimer_.cancel();
  scanSubscription_.cancel();
  changesSubscription_.cancel();
  lockSubscription_.cancel();
  if (inHidden) services_.hiddenLock.setActive(false);
  disconnect(selectionConnection_);
  disconnect(navigationConnection_);
  if (viewState_) viewState_->close();
  viewState_.reset();
  services_.sidebar.close();
}

void LibraryWindowState::setZoomStep(int step) {
  const int clamped = std::clamp(step, 0, 4);
  if (clamped == zoomStep_) return;
  zoomStep_ = clamped;
  rebuild();
  auto storing = services_.preferences.setTileSize(clamped);
  Q_UNUSED(storing);
}

void LibraryWindowState::selectSectionByCommand(const LibrarySection& section) {
  sectionByCommand_ = true;
  navigation_.selectSection(section);
}

void LibraryWindowState::setViewerInfo(bool shown) {
  if (viewerInfo_ == shown) return;
  viewerInfo_ = shown;
  rebuild();
}

void LibraryWindowState::setUnlockResult(bool failed) {
  unlockFailed_ = failed;
  rebuild();
}

// ---- the section ----

void LibraryWindowState::onNavigationChanged() {
  if (!mounted()) return;
  const LibrarySection current = navigation_.currentSection();
  if (!viewState_ || current != lastSection_) {
    const bool wasHidden = viewState_ && lastSection_.kind() == SectionKind::hidden;
    if (viewState_) viewState_->close();
    viewState_.reset();
    const bool toHidden = current.kind() == SectionKind::hidden;
    if (wasHidden && !toHidden) services_.hiddenLock.setActive(false);
    if (toHidden && !wasHidden) {
      unlockFailed_ = false;
      unlockPending_ = true;
      services_.hiddenLock.setActive(true);
    }
    lastSection_ = current;
    albumBeingRenamed_.set(std::nullopt);
    selection_.setSelection({}, std::nullopt, navigation_.rememberedFocus(current));
    viewState_ = services_.openViewState();
    viewState_->add(views::SectionOpened{
        .section = current,
        .order = services_.timelineOrder(),
        .locked = toHidden && !services_.hiddenLock.unlocked().value(),
        .now = services_.timers.clock().now(),
    });
  }
  rebuild();
  // Not before the stored section was read: the first section would overwrite it.
  if (preferencesLoaded_) writeSection(current);
}

void LibraryWindowState::writeSection(const LibrarySection& section) {
  auto writing = services_.preferences.write(DesktopPreferences::kSection, section.id());
  Q_UNUSED(writing);
}

library::WindowSection LibraryWindowState::currentSection() const {
  const LibrarySection& section = navigation_.currentSection();
  library::WindowSection out;
  out.kind = windowSectionKindOf(section.kind());
  if (section.kind() == SectionKind::folder) out.key = section.folderKey();
  if (section.kind() == SectionKind::album) out.key = QString::number(section.albumId());
  return out;
}

void LibraryWindowState::selectSection(library::WindowSection section) {
  using K = library::WindowSection::Kind;
  switch (section.kind) {
    case K::timeline:
      return navigation_.selectSection(LibrarySection::of(SectionKind::timeline));
    case K::calendar:
      return navigation_.selectSection(LibrarySection::of(SectionKind::calendar));
    case K::favourites:
      return navigation_.selectSection(LibrarySection::of(SectionKind::favourites));
    case K::videos:
      return navigation_.selectSection(LibrarySection::of(SectionKind::videos));
    case K::hidden:
      return navigation_.selectSection(LibrarySection::of(SectionKind::hidden));
    case K::trash:
      return navigation_.selectSection(LibrarySection::of(SectionKind::cloudTrash));
    case K::album:
      return navigation_.selectSection(LibrarySection::album(section.key.toLongLong()));
    case K::folder:
      return navigation_.selectSection(LibrarySection::folder(section.key));
  }
}

std::vector<library::LibraryRoot> LibraryWindowState::sidebarRoots() const {
  return services_.sidebar.roots();
}

// ---- the selection ----

void LibraryWindowState::onSelectionChanged() {
  navigation_.setRememberedFocus(navigation_.currentSection(), selection_.focus());
  recomputeSelectionRecord();
}

int LibraryWindowState::selectionClass() const {
  if (navigation_.openItem()) return 1;
  const qsizetype count = selection_.selected().size();
  if (count == 0) return selection_.focus() ? 1 : 0;
  return count >= 2 ? 2 : 1;
}

std::optional<library::MediaEntry> LibraryWindowState::listedItem(const QString& key) const {
  if (!viewState_) return std::nullopt;
  const views::SectionItems& items = viewState_->state().items;
  const library::ItemKey wanted = library::ItemKey::of(key);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].hasKey(wanted)) return items[i];
  }
  return std::nullopt;
}

bool LibraryWindowState::isCloudOnly(const library::MediaEntry& item) const {
  return item.origin() == library::MediaOrigin::cloud;
}

bool LibraryWindowState::isUnavailable(const library::MediaEntry& item) const {
  if (item.isMissing()) return true;
  const std::optional<QString> rootId = item.rootId();
  if (!rootId) return false;
  for (const library::LibraryRoot& root : services_.sidebar.roots()) {
    if (root.id == *rootId) return !root.available;
  }
  return false;
}

bool LibraryWindowState::canOpenItem(const library::MediaEntry& item) const {
  if (isCloudOnly(item)) return true;
  const QString name = item.name();
  if (name.isEmpty() || !services_.isSupportedFile) return true;
  return services_.isSupportedFile(name);
}

bool LibraryWindowState::contentEmpty() const {
  return !viewState_ || viewState_->state().items.empty();
}

WindowItems LibraryWindowState::targetItems() const {
  WindowItems out;
  if (const std::optional<QString>& open = navigation_.openItem()) {
    if (std::optional<library::MediaEntry> item = listedItem(*open)) out.push_back(*item);
    return out;
  }
  const QSet<QString>& selected = selection_.selected();
  if (selected.isEmpty()) {
    if (const std::optional<QString>& focus = selection_.focus()) {
      if (std::optional<library::MediaEntry> item = listedItem(*focus)) out.push_back(*item);
    }
    return out;
  }
  if (!viewState_) return out;
  const views::SectionItems& items = viewState_->state().items;
  for (std::size_t i = 0; i < items.size() && out.size() < std::size_t(selected.size()); ++i) {
    if (selected.contains(items[i].key())) out.push_back(items[i]);
  }
  return out;
}

void LibraryWindowState::recomputeSelectionRecord() {
  if (!mounted()) return;
  SelectionRecord next;
  next.selectionClass = selectionClass();
  // The one item the record is about: the open one, the focus alone, or a single selection.
  std::optional<QString> single = navigation_.openItem();
  const QSet<QString>& selected = selection_.selected();
  if (!single && selected.isEmpty()) single = selection_.focus();
  if (!single && selected.size() == 1) single = *selected.begin();
  if (single) {
    if (const std::optional<library::MediaEntry> item = listedItem(*single)) {
      next.singleAvailable = !isUnavailable(*item);
      if (navigation_.openItem() || selected.size() <= 1) next.cloudOnly = isCloudOnly(*item);
    }
  }
  if (!navigation_.openItem() && selected.size() > 1) {
    // A cloud-only item's key is its content id's ("c:…").
    next.cloudOnly = std::any_of(selected.begin(), selected.end(),
                                 [](const QString& key) { return key.startsWith(u"c:"); });
  }
  if (next == selectionRecord_) return;
  selectionRecord_ = next;
  bumpRevision();
}

// ---- scans and the Hidden lock ----

void LibraryWindowState::onScanProgress() {
  recomputeSelectionRecord();  // the roots' availability travels with the progress
  const bool now = services_.library.scanProgress().value().rootName.has_value();
  if (now == scanning_ || !mounted()) return;
  scanTimer_.cancel();
  scanning_ = now;
  justScanned_ = !now;
  rebuild();
  if (now) return;
  const std::weak_ptr<bool> alive = alive_;
  scanTimer_ = services_.timers.singleShot(kJustScannedMs, [this, alive] {
    if (alive.expired() || !mounted()) return;
    justScanned_ = false;
    rebuild();
  });
}

void LibraryWindowState::onHiddenLockChanged() {
  if (!mounted() || !inSection(SectionKind::hidden)) return;
  const bool locked = !services_.hiddenLock.unlocked().value();
  if (viewState_) viewState_->add(views::SectionLockChanged{locked});
  if (locked) {
    viewerInfo_ = false;
    navigation_.clearOpenItem();
    selection_.setSelection({}, std::nullopt, std::nullopt);
  }
  rebuild();
}

QCoro::Task<> LibraryWindowState::refreshHiddenLock() {
  const std::weak_ptr<bool> alive = alive_;
  const auto texts = l10n::AppLocalizations::of(context_.data());
  auto unlocking = services_.hiddenLock.unlock(texts->toSeeHiddenItems());
  const views::HiddenUnlockResult result = co_await std::move(unlocking);
  if (alive.expired() || !mounted()) co_return;
  if (result == views::HiddenUnlockResult::unlocked ||
      result == views::HiddenUnlockResult::deviceNotSecured) {
    hiddenJustOpened_ = true;
  }
  setUnlockResult(result == views::HiddenUnlockResult::failed);
}

void LibraryWindowState::openHiddenWithoutLock() {
  if (!mounted() || !inSection(SectionKind::hidden)) return;
  if (services_.hiddenLock.unlocked().value()) return;
  unlockPending_ = false;
  services_.hiddenLock.openWithoutLock();
}

void LibraryWindowState::retainListedSelection() {
  if (!viewState_) return;
  const QSet<QString>& selected = selection_.selected();
  const std::optional<QString>& anchor = selection_.anchor();
  const std::optional<QString>& focus = selection_.focus();
  if (selected.isEmpty() && !anchor && !focus) return;
  QSet<QString> kept;
  bool anchorListed = false;
  bool focusListed = false;
  for (const library::MediaEntry& item : viewState_->state().items.list()) {
    const QString& key = item.key();
    if (selected.contains(key)) kept.insert(key);
    if (anchor && *anchor == key) anchorListed = true;
    if (focus && *focus == key) focusListed = true;
  }
  if (kept.size() == selected.size() && anchorListed == anchor.has_value() &&
      focusListed == focus.has_value()) {
    return;
  }
  selection_.setSelection(std::move(kept), anchorListed ? anchor : std::nullopt,
                          focusListed ? focus : std::nullopt);
}

// ---- the backup card and introduction ----

void LibraryWindowState::onBackupStatus(const BackupStatus& status) {
  if (!mounted()) return;
  backupStatus_ = status;
  if (status.accountId != backupAccount_) {
    backupAccount_ = status.accountId;
    dismissedBackupNotice_.reset();
    dismissedNoticeRead_ = false;
    if (status.accountId) {
      auto reading = readDismissedCard(*status.accountId);
      Q_UNUSED(reading);
    }
  }
  recomputeBackupCard();
  auto considering = considerIntro(status);
  Q_UNUSED(considering);
}

QCoro::Task<> LibraryWindowState::readDismissedCard(QString accountId) {
  const std::weak_ptr<bool> alive = alive_;
  std::optional<QString> dismissed;
  try {
    auto reading = services_.backup.dismissedCard(accountId);
    dismissed = co_await std::move(reading);
  } catch (const std::exception& e) {
    core::logLine(u"janela", u"o cartão fechado não foi lido: "_s + core::errorTypeName(e));
  }
  // A read that ends after the account changed belongs to the old account.
  if (alive.expired() || !mounted() || backupAccount_ != accountId) co_return;
  dismissedBackupNotice_ = dismissed;
  dismissedNoticeRead_ = true;
  recomputeBackupCard();
}

void LibraryWindowState::recomputeBackupCard() {
  const BackupCardRecord record = BackupCardRecord::of(backupStatus_);
  std::optional<BackupNotice> notice;
  if (dismissedNoticeRead_) {
    const QDateTime now = services_.timers.clock().now();
    for (const BackupNotice& candidate : services_.backup.notices(backupStatus_, now)) {
      if (candidate.key != dismissedBackupNotice_) {
        notice = candidate;
        break;
      }
    }
  }
  if (record == backupCard_ && notice == backupNotice_) return;
  backupCard_ = record;
  backupNotice_ = notice;
  bumpRevision();
}

void LibraryWindowState::dismissBackupCard() {
  if (!backupNotice_ || !backupAccount_) return;
  const QString id = backupNotice_->key;
  dismissedBackupNotice_ = id;
  recomputeBackupCard();
  auto writing = [](WindowBackupFacade& backup, QString account, QString id) -> QCoro::Task<> {
    try {
      auto written = backup.setDismissedCard(account, id);
      co_await std::move(written);
    } catch (const std::exception& e) {
      core::logLine(u"janela", u"o cartão fechado não foi gravado: "_s + core::errorTypeName(e));
    }
  }(services_.backup, *backupAccount_, id);
  Q_UNUSED(writing);
}

QCoro::Task<> LibraryWindowState::considerIntro(BackupStatus status) {
  if (!status.accountId || introAskedFor_ == status.accountId) co_return;
  if (!status.signedIn || !status.loaded || !status.mediaAllowed || status.enabled ||
      status.deletedElsewhere || kit::signInDialogCount().count() > 0) {
    co_return;
  }
  introAskedFor_ = status.accountId;
  const std::weak_ptr<bool> alive = alive_;
  bool answered = true;
  try {
    auto reading = services_.backup.isIntroAnswered();
    answered = co_await std::move(reading);
  } catch (const std::exception& e) {
    core::logLine(u"janela",
                  u"a resposta do Antes de começar não foi lida: "_s + core::errorTypeName(e));
    co_return;
  }
  if (answered || alive.expired() || !mounted()) co_return;
  services_.backup.showIntro(hostContext(), status);
}

void LibraryWindowState::onSignInDialogChanged() {
  if (!mounted() || kit::signInDialogCount().count() >= 1) return;
  auto considering = considerIntro(backupStatus_);
  Q_UNUSED(considering);
}

}  // namespace vellora::shell
