/*
 * Shows one item of a section in a viewer laid over the window's column. show() packs the items,
 * the start index and the callbacks into a ViewerPage, then gives it to the open ViewerView or
 * makes a new one. The callbacks act on the window's state, through which moving to another photo
 * also moves the focused item. Hiding the overlay ends the viewer, so the next show() starts
 * afresh.
 */
#include "app/shell/window/window_viewer_part.h"

#include "app/shell/video_backend.h"
#include "app/shell/window/library_window.h"
#include "app/shell/window/window_actions.h"
#include "app/views/grid/grid_controller.h"
#include "app/views/video/viewer_video_slots.h"
#include "app/views/viewer/viewer_view.h"

#include <QHideEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vellora::shell {

namespace {

// The overlay the window shows and hides; hiding it drops the viewer inside.
class ViewerOverlay final : public QWidget {
 public:
  ViewerOverlay(std::function<void()> onHidden, QWidget* parent)
      : QWidget(parent), onHidden_(std::move(onHidden)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }

 protected:
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    // Spontaneous hide events come from the window system, for instance when the window is
    // minimised; the viewer is kept through those and dropped only when the application hides the
    // overlay.
    if (!event->spontaneous() && onHidden_) onHidden_();
  }

 private:
  std::function<void()> onHidden_;
};

}  // namespace

WindowViewer::WindowViewer(LibraryWindow& window, QWidget* parent,
                           const images::ViewerImageSource& images,
                           views::VideoSourceFactory* videos)
    : window_(window), images_(images), videos_(videos) {
  overlay_ = new ViewerOverlay(
      [this] {
        // Deletion is deferred because the hide may begin inside one of the viewer's own
        // callbacks. Clearing view_ at once makes a following show() build a new viewer instead of
        // reusing the one about to go.
        if (view_) view_->deleteLater();
        view_ = nullptr;
      },
      parent);
  overlay_->setObjectName(QStringLiteral("window-viewer"));
}

WindowViewer::~WindowViewer() {
  // The overlay's callback captures this, so the overlay must not outlive this object. The
  // QPointer is null if the parent deleted it first.
  delete overlay_.data();
}

QWidget* WindowViewer::widget() {
  return overlay_;
}

void WindowViewer::show(const views::SectionItems& items, int index) {
  // With three items, indexes 0 to 2 pass; for 3 or -1 the call returns and leaves whatever page
  // is open.
  if (!overlay_ || index < 0 || std::size_t(index) >= items.size()) return;
  // The page's callbacks outlive this call and hold this pointer by value, so the window's state
  // must outlive the viewer.
  LibraryWindowState* state = &window_.state();
  views::ViewerPage page;
  page.items = items;
  page.index = index;
  page.imageSource = &images_;
  page.referenceTime = QDateTime::currentDateTime();
  // Captures its own copy of the items, so an index from the viewer is looked up in the list this
  // page was made with.
  page.onIndexChanged = [state, items](int i) {
    if (i < 0 || std::size_t(i) >= items.size()) return;
    views::focusItem(state->navigation(), state->selection(), items[std::size_t(i)].key());
  };
  page.onClose = [state] {
    views::revealFocusedItem(state->navigation(), state->selection(), state->gridController());
  };
  page.onEscape = page.onClose;
  page.actions.isFavourite = [state](const library::MediaEntry& e) {
    return allFavourites(*state, {e});
  };
  page.actions.setFavourite = [state](const library::MediaEntry& e, bool favourite) {
    favouriteItems(*state, {e}, favourite);
  };
  page.actions.isLocallyAvailable = [state](const library::MediaEntry& e) {
    return state->isLocal(e);
  };
  page.actions.reveal = [state](const library::MediaEntry& e) { revealItems(*state, {e}); };
  page.actions.copy = [state](const library::MediaEntry& e) { copyItems(*state, {e}); };
  page.actions.remove = [state](const library::MediaEntry& e) { trashItems(*state, {e}); };
  page.actions.openInSystemPlayer = [state](const library::MediaEntry& e) {
    openInSystemPlayer(*state, e);
  };
  // A snapshot taken for this page, whereas toggleDetails reads the state anew at each call.
  page.detailsShown = state->viewerInfo();
  page.toggleDetails = [state] { state->setViewerInfo(!state->viewerInfo()); };
  if (videos_) {
    page.video = views::makeViewerVideoSlots(*videos_);
    // libmpv loads after the first frame; until it has, and when it failed, videos show how
    // to get it.
    page.videoUnavailable = !videoBackendReady();
  } else {
    page.videoUnavailable = true;
  }
  page.isSupportedFile = state->services().isSupportedFile;
  if (view_) {
    view_->setPage(std::move(page));
    return;
  }
  view_ = new views::ViewerView(std::move(page), overlay_);
  overlay_->layout()->addWidget(view_);
  // The overlay is shown after this call: the photo takes the keys once it is on screen.
  QTimer::singleShot(0, view_, [view = view_] {
    // By the time the timer fires the view may have been deleted, or may have no photo viewer to
    // focus.
    if (view && view->photoViewer()) view->photoViewer()->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace vellora::shell
