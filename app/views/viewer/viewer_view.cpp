/*
 * Runs the open viewer by turning the latest ViewerPage into callbacks for a QfPhotoViewer and
 * adding the cloud notice and details panel. Each setPage() stores the page, lets ViewerState
 * decide whether the strip restarts, then rebuilds the photo viewer or gives it a new config, and
 * refreshes the notice and panel. User actions travel the other way, from pages, bars and keys
 * through the callbacks in page_ to the window. The config's callbacks look items up by position,
 * so an index passed to them must lie within the list now stored.
 */
#include "app/views/viewer/viewer_view.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/images/viewer_image_source.h"
#include "app/library/images/views_image_cache.h"
#include "app/views/viewer/viewer_parts.h"
#include "app/views/viewer/viewer_texts.h"
#include "app/views/viewer/viewer_top_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QThread>

namespace vellora::views {

namespace {

constexpr int kCloudThumbnailSize = 512;

}  // namespace

ViewerView::ViewerView(ViewerPage page, QWidget* parent) : QWidget(parent), page_(std::move(page)) {
  setObjectName(QStringLiteral("viewer"));
  // The viewer is dark whatever the app's theme mode.
  kit::QfThemeScope::install(
      this, kit::buildAppTheme(kit::QfBrightness::dark, kit::QfPalette::standardDark()),
      kit::QfThemeScope::Fill::none);
  const auto texts = viewerTexts(this);
  setAccessibleName(texts ? texts->viewerTitle() : QStringLiteral("Viewer"));
  // The view takes no focus itself; keys that the focused photo viewer ignores travel up the
  // parent chain to keyPressEvent().
  setFocusPolicy(Qt::NoFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  area_ = new QWidget(this);
  // area_ has no layout, so its resize events drive placeChildren().
  area_->installEventFilter(this);
  row->addWidget(area_, 1);
  cloudNotice_ = new ViewerCloudNotice(area_);

  // Has to exist before the photo viewer is built, since makeConfig() reads its generation.
  state_ = std::make_unique<ViewerState>(page_);
  connect(state_.get(), &ViewerState::cloudImageStatesChanged, this,
          &ViewerView::updateCloudNotice);
  buildPhotoViewer();
  updateCloudNotice();
  updateDetails();
}

// state_ would be destroyed before the base class deletes the child widgets, hence the deletion by
// hand. The search also finds a replaced viewer still waiting for deleteLater(), which
// photoViewer_ no longer points to.
ViewerView::~ViewerView() {
  // Pages (a video page above all) may hold the video controller: they go before the state.
  qDeleteAll(area_->findChildren<QfPhotoViewer*>(Qt::FindDirectChildrenOnly));
}

images::ImageCache& ViewerView::cache() const {
  return page_.imageCache ? *page_.imageCache : images::viewsImageCache();
}

void ViewerView::setPage(ViewerPage page) {
  Q_ASSERT_X(QThread::currentThread() == thread(), "ViewerView", "UI thread only");
  // Stored first, because the config's callbacks and the steps below all read page_.
  page_ = std::move(page);
  const bool restarted = state_->update(page_);
  if (restarted || !photoViewer_) {
    buildPhotoViewer();
  } else {
    photoViewer_->setConfig(makeConfig());
  }
  updateCloudNotice();
  updateDetails();
}

void ViewerView::buildPhotoViewer() {
  if (photoViewer_) {
    // The old viewer is hidden at once but deleted from the event loop, because a rebuild can
    // start inside one of its own callbacks, for instance when onIndexChanged leads to setPage().
    photoViewer_->hide();
    photoViewer_->deleteLater();
    photoViewer_ = nullptr;
  }
  // Nothing to show for an empty list.
  if (!currentItemOf(page_)) return;
  photoViewer_ = new QfPhotoViewer(makeConfig(), cache(), page_.timers, area_);
  photoViewer_->setGeometry(area_->rect());
  photoViewer_->show();
  // A new child is stacked above its siblings, so it is lowered to keep the cloud notice in front.
  photoViewer_->lower();
  if (isVisible()) photoViewer_->setFocus(Qt::OtherFocusReason);
}

// The callbacks capture this and read page_ when called, so they act on the page stored at that
// moment and must not run once the view is gone.
QfPhotoViewerConfig ViewerView::makeConfig() {
  QfPhotoViewerConfig config;
  const int count = int(page_.items.size());
  config.key = state_->generation();
  config.count = count;
  // An index of 7 in a list of 5 starts at 4. The empty list is handled apart because clamp needs
  // an upper bound no lower than 0.
  config.initialIndex = count > 0 ? std::clamp(page_.index, 0, count - 1) : 0;
  config.pageImage = [this](int i, QSizeF box, double ratio) { return pageImage(i, box, ratio); };
  config.pageKey = [this](int i) { return page_.items[std::size_t(i)].key(); };
  config.imageSize = [this](int i) -> std::optional<QSize> {
    const library::MediaEntry& item = page_.items[std::size_t(i)];
    if (item.width() > 0 && item.height() > 0) return QSize(item.width(), item.height());
    return std::nullopt;
  };
  config.customPage = [this](int i, QfPhotoViewerPageState pageState, QWidget* parent) {
    return customPage(i, pageState, parent);
  };
  config.pageLabel = [this](int i) { return photoPositionLabel(this, i, int(page_.items.size())); };
  config.topBar = [this](int i, QWidget* parent) { return topBar(i, parent); };
  config.bottomBar = [this](int i, QWidget* parent) -> QWidget* {
    const library::MediaEntry& item = page_.items[std::size_t(i)];
    if (item.kind() != library::MediaKind::video || page_.videoUnavailable ||
        !page_.video.controls) {
      return nullptr;
    }
    return page_.video.controls(item, state_->videoController(), parent);
  };
  config.barsKey = [this](int i) {
    const library::MediaEntry& item = page_.items[std::size_t(i)];
    const ViewerActions& a = page_.actions;
    const bool favourite = a.isFavourite && a.isFavourite(item);
    const bool local = a.isLocallyAvailable && a.isLocallyAvailable(item);
    // Joins values the bars are built from, so a change in one gives a new key. Item "a" at index
    // 2 of 5, favourite, not local, with favourite shown and download offered, begins "a 2/5
    // 1011". The time counts in whole minutes: 60000 ms and 119999 ms both give 1.
    return QStringLiteral("%1 %2/%3 %4%5%6%7 %8 %9 %10")
        .arg(item.key())
        .arg(i)
        .arg(page_.items.size())
        .arg(int(favourite))
        .arg(int(local))
        .arg(int(a.showFavourite))
        .arg(int(bool(a.download)))
        .arg(page_.leadingInset)
        .arg(page_.referenceTime.toMSecsSinceEpoch() / 60000)
        .arg(int(page_.hourFormat));
  };
  config.onPageSettled = [this](int i) {
    // Recorded before the window is told, since onIndexChanged may call setPage() straight away,
    // and an index other than the recorded one restarts the strip.
    state_->setLastReportedIndex(i);
    if (page_.onIndexChanged) page_.onIndexChanged(i);
  };
  config.onSpace = [this](int i) { onSpace(i); };
  config.onEscape = [this] { escape(); };
  return config;
}

std::unique_ptr<images::ImageProvider> ViewerView::pageImage(int index, QSizeF box, double ratio) {
  if (!page_.imageSource) return nullptr;
  const library::MediaEntry& item = page_.items[std::size_t(index)];
  // Only a cloud-only photo gets a thumbnail along with its display image and reports its loading
  // state.
  if (!isCloudOnlyPhoto(item)) return page_.imageSource->displayImage(item, box, ratio);
  // In case the image outlives the view, the report goes through a guarded pointer and is dropped
  // once the state is gone.
  QPointer<ViewerState> state = state_.get();
  const QString key = item.key();
  return std::make_unique<images::ViewerCloudImage>(
      page_.imageSource->thumbnail(item, kCloudThumbnailSize),
      page_.imageSource->displayImage(item, box, ratio),
      [state, key](images::ViewerCloudImageState cloudState) {
        if (state) state->reportCloudImage(key, cloudState);
      });
}

QWidget* ViewerView::customPage(int index, QfPhotoViewerPageState pageState, QWidget* parent) {
  // Copied, because the callbacks below keep the item after page_ has been replaced.
  const library::MediaEntry item = page_.items[std::size_t(index)];
  const ViewerActions& actions = page_.actions;
  // Tested before the kind, so a video that can't be opened gets the unsupported page too.
  if (!page_.canOpenItem(item)) {
    const bool local = actions.isLocallyAvailable && actions.isLocallyAvailable(item);
    auto reveal = [this, item] {
      if (page_.actions.reveal) page_.actions.reveal(item);
    };
    return new ViewerUnsupportedPage(item, local, reveal, parent);
  }
  if (item.kind() != library::MediaKind::video) return nullptr;
  ViewerVideoPageArgs args;
  args.item = item;
  args.controller = &state_->videoController();
  // An area without width gives no size to request an image for, so the page is then made without
  // a still.
  if (page_.imageSource && area_->width() > 0) {
    args.still = page_.imageSource->displayImage(item, QSizeF(area_->size()), devicePixelRatioF());
  }
  args.cache = &cache();
  args.isCurrent = pageState.isCurrent;
  args.openInSystemPlayer = [this, item] {
    if (page_.actions.openInSystemPlayer) page_.actions.openInSystemPlayer(item);
  };
  args.videoUnavailable = page_.videoUnavailable;
  return page_.video.page ? page_.video.page(args, parent) : makeVideoStillPage(args, parent);
}

QWidget* ViewerView::topBar(int index, QWidget* parent) {
  const int count = int(page_.items.size());
  if (count == 0) return nullptr;
  const library::MediaEntry item = page_.items[std::size_t(index)];
  const ViewerActions& actions = page_.actions;
  ViewerTopBarModel model;
  model.item = item;
  model.index = index;
  model.count = count;
  model.referenceTime = page_.referenceTime;
  model.hourFormat = page_.hourFormat;
  model.leadingInset = page_.leadingInset;
  model.showFavourite = actions.showFavourite;
  model.isFavourite = actions.isFavourite && actions.isFavourite(item);
  model.canDownload = static_cast<bool>(actions.download);
  model.isLocallyAvailable = actions.isLocallyAvailable && actions.isLocallyAvailable(item);

  ViewerTopBarActions barActions;
  barActions.close = [this] {
    if (page_.onClose) page_.onClose();
  };
  // Previous and next tell the window without recording the index, so the page that comes back
  // restarts the strip there: from 4, next asks for 5 while 4 is still the recorded one.
  barActions.previous = [this, index] {
    if (page_.onIndexChanged) page_.onIndexChanged(index - 1);
  };
  barActions.next = [this, index] {
    if (page_.onIndexChanged) page_.onIndexChanged(index + 1);
  };
  barActions.toggleFavourite = [this, item] {
    const ViewerActions& a = page_.actions;
    // The favourite state is read at the click, so the toggle inverts the present one.
    if (a.setFavourite) a.setFavourite(item, !(a.isFavourite && a.isFavourite(item)));
  };
  barActions.download = [this, item] {
    if (page_.actions.download) page_.actions.download(item);
  };
  barActions.reveal = [this, item] {
    if (page_.actions.reveal) page_.actions.reveal(item);
  };
  barActions.moreEntries = [this, item] { return moreEntries(item); };
  auto* bar = new ViewerTopBar(model, barActions, parent);
  return ViewerTopBar::inTitleRegion(bar, page_.windowControl, parent);
}

std::vector<kit::AppMenuEntry> ViewerView::moreEntries(const library::MediaEntry& item) {
  const auto texts = viewerTexts(this);
  const ViewerActions& actions = page_.actions;
  std::vector<kit::AppMenuEntry> entries;
  if (actions.sectionEntries) {
    for (kit::AppMenuEntry& entry : actions.sectionEntries(item))
      entries.push_back(std::move(entry));
  }
  entries.emplace_back(kit::AppMenuSeparator{});
  kit::AppMenuItem copy;
  copy.label = texts ? texts->copy() : QStringLiteral("Copy");
  copy.shortcut = kit::PlatformShortcut(Qt::Key_C);
  // Copy stays in the menu without an action when the item isn't available locally or no copy
  // handler is set.
  if (actions.isLocallyAvailable && actions.isLocallyAvailable(item) && actions.copy) {
    copy.action = [this, item] {
      if (page_.actions.copy) page_.actions.copy(item);
    };
  }
  entries.emplace_back(std::move(copy));
  if (actions.albumEntries) {
    for (kit::AppMenuEntry& entry : actions.albumEntries(item)) entries.push_back(std::move(entry));
  }
  kit::AppMenuItem details;
  details.label = texts ? texts->detailsTitle() : QStringLiteral("Details");
  details.shortcut = kit::PlatformShortcut(Qt::Key_I);
  details.checked = page_.detailsShown;
  details.action = [this] {
    if (page_.toggleDetails) page_.toggleDetails();
  };
  entries.emplace_back(std::move(details));
  entries.emplace_back(kit::AppMenuSeparator{});
  kit::AppMenuItem remove;
  remove.label = texts ? texts->deleteAction() : QStringLiteral("Delete");
  remove.action = [this, item] {
    if (page_.actions.remove) page_.actions.remove(item);
  };
  entries.emplace_back(std::move(remove));
  return entries;
}

void ViewerView::onSpace(int index) {
  const library::MediaEntry& item = page_.items[std::size_t(index)];
  ViewerVideoController& video = state_->videoController();
  // An empty key never equals the item's, so Space closes the viewer unless this very video is
  // open.
  if (item.kind() == library::MediaKind::video && video.openKey() == item.key()) {
    video.togglePlay();
    return;
  }
  if (page_.onClose) page_.onClose();
}

void ViewerView::escape() {
  // onClose is used only when no onEscape is set, so one press never calls both.
  if (page_.onEscape) {
    page_.onEscape();
  } else if (page_.onClose) {
    page_.onClose();
  }
}

void ViewerView::updateCloudNotice() {
  const std::optional<library::MediaEntry> item = currentItemOf(page_);
  // Stays empty for an item that isn't a cloud-only photo or has no report yet, which replaces the
  // previous item's notice state.
  std::optional<images::ViewerCloudImageState> cloudState;
  if (item && isCloudOnlyPhoto(*item)) {
    const auto found = state_->cloudImageStates().constFind(item->key());
    if (found != state_->cloudImageStates().cend()) cloudState = *found;
  }
  cloudNotice_->setState(cloudState);
}

void ViewerView::updateDetails() {
  const std::optional<library::MediaEntry> item = currentItemOf(page_);
  const bool shown = page_.detailsShown && item;
  const QString key = shown ? item->key() : QString();
  // The panel is kept while its item stays the same, so its content isn't rebuilt on every
  // setPage(); a different item or a hidden panel goes on to the removal below.
  if (shown && details_ && key == detailsKey_) return;
  if (details_) {
    details_->hide();
    details_->deleteLater();
    details_ = nullptr;
  }
  detailsKey_ = key;
  if (!shown) return;
  QWidget* content = page_.detailsBuilder ? page_.detailsBuilder(this, *item) : nullptr;
  details_ = new ViewerDetailsPanel(
      content,
      [this] {
        if (page_.toggleDetails) page_.toggleDetails();
      },
      this);
  // Added after area_ without a stretch, so the area gives up the panel's width and its resize
  // reaches eventFilter().
  static_cast<QHBoxLayout*>(layout())->addWidget(details_);
}

void ViewerView::placeChildren() {
  if (photoViewer_) photoViewer_->setGeometry(area_->rect());
  cloudNotice_->place(area_->size());
}

bool ViewerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) placeChildren();
  return QWidget::eventFilter(watched, event);
}

void ViewerView::keyPressEvent(QKeyEvent* event) {
  // Keys the paging component left: only an open video takes any.
  if (state_->videoController().handleKey(*event, layoutDirection() == Qt::RightToLeft)) {
    event->accept();
  } else {
    // Ignoring the event lets the key go on to the parent widget.
    event->ignore();
  }
}

}  // namespace vellora::views
