#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/image_provider.h"
#include "app/views/viewer/photo_page.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vellora::kit {
class QfTransition;
}

namespace vellora::views {

// What a non-photo page hears of the viewer.
struct QfPhotoViewerPageState {
  bool isCurrent = false;  // its index is the one last reported as settled
  bool chromeVisible = true;
  friend bool operator==(const QfPhotoViewerPageState&, const QfPhotoViewerPageState&) = default;
};

// What the viewer hands the paging component. `key` keys the component: a new key starts a new
// one. Page callbacks take the page's index.
struct QfPhotoViewerConfig {
  int key = 0;
  int count = 0;
  int initialIndex = 0;
  // The picture of a photo page for a box of logical pixels at a device pixel ratio.
  std::function<std::unique_ptr<images::ImageProvider>(int, QSizeF, double)> pageImage;
  std::function<QString(int)> pageKey;
  std::function<std::optional<QSize>(int)> imageSize;
  // A non-photo page, or null for a photo page.
  std::function<QWidget*(int, QfPhotoViewerPageState, QWidget* parent)> customPage;
  // What a screen reader says of a photo page.
  std::function<QString(int)> pageLabel;
  std::function<QWidget*(int, QWidget* parent)> topBar;
  // Null: no bottom bar for that page.
  std::function<QWidget*(int, QWidget* parent)> bottomBar;
  // What the bars of a page show, as a text: a new configuration keeps the bars built for the
  // current page while it is the same (so an open menu of a bar stays). Null: always rebuilt.
  std::function<QString(int)> barsKey;
  std::function<void(int)> onPageSettled;
  std::function<void(int)> onSpace;
  std::function<void()> onEscape;
  double maximumZoom = 8.0;
  int chromeHideDelayMs = 2000;
};

// The viewer's paging component: a strip of pages (the current one and its two neighbours
// are built, so their pictures are decoded before the user moves), the top and bottom bars
// that hide 2 s after the last pointer move or key unless the pointer is over one, the keys of
// paging and zoom, and drag-down-to-dismiss on pages that are not photos. UI thread only.
class QfPhotoViewer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPageAnimationMs = 200;
  static constexpr int kChromeFadeMs = 200;
  static constexpr double kDismissDistance = 120;
  static constexpr double kDismissVelocity = 800;
  static constexpr int kReturnMs = 200;
  // The grey behind the pages (34 of 255 on each channel).
  static constexpr int kBackgroundGrey = 34;

  QfPhotoViewer(QfPhotoViewerConfig config, images::ImageCache& cache,
                kit::TimerScheduler* timers = nullptr, QWidget* parent = nullptr);
  ~QfPhotoViewer() override;

  // A new configuration for the same component (same key): keeps the open page by its key.
  void setConfig(QfPhotoViewerConfig config);
  const QfPhotoViewerConfig& config() const { return config_; }

  // Whether a screen reader is driving the interface (the bars then never hide). By default
  // the platform's answer; tests set their own.
  static void setAccessibleNavigationProbe(std::function<bool()> probe);
  static bool accessibleNavigation();

  int currentIndex() const { return currentIndex_; }
  int reportedIndex() const { return reportedIndex_; }
  const QString& currentPageKey() const { return currentPageKey_; }
  double pagePosition() const { return pagePosition_; }
  bool zoomed() const { return zoomed_; }
  bool pagingAnimates() const;
  bool chromeHidden() const { return chromeHidden_; }
  bool chromePinned() const { return chromePinned_; }
  bool chromeVisible() const;
  double chromeOpacity() const;
  double dragOffset() const { return dragOffset_; }
  // Page widgets built now, by index.
  QWidget* pageWidget(int index) const;
  QfPhotoPage* photoPage(int index) const;
  QWidget* topBar() const { return topBar_; }
  QWidget* bottomBar() const { return bottomBar_; }

  // Moves to page t: animated when it is at most one page away, else a jump.
  void goToPage(int target);
  // The index of the page with `key`, searched outward from `from`; none when absent.
  std::optional<int> findPageByKey(const QString& key, int from) const;

  // Drag to dismiss, as the non-photo pages report it (logical pixels, down positive).
  void dismissDragStart();
  void dismissDragUpdate(double dy);
  void dismissDragEnd(double velocityY);

  // Shows the chrome and restarts the hide timer (pointer moves and keys do this).
  void showChrome();
  // The pointer over a bar pins the chrome.
  void setChromePinned(bool pinned);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Slot {
    QPointer<QWidget> widget;
    QfPhotoPage* photo = nullptr;
    QfPhotoViewerPageState state;
    QString key;
    QSize requested;  // the page size its picture was asked for
  };

  int stripWidth() const;
  void setPagePosition(double position);
  void pageChanged(int page);
  void settle();
  void layoutPages();
  void requestPicture(int index, Slot& slot);
  void requestResizedPictures();
  void syncPages();
  void rebuildPage(int index);
  QWidget* buildPage(int index, Slot& slot);
  QfPhotoViewerPageState pageStateOf(int index) const;
  void rebuildBars();
  void placeBars();
  void applyChromeOpacity();
  void restartHideTimer();
  void hideTimerFired();
  void stopPaging();
  // Slides the strip to page `target` over `ms`, then settles there.
  void animatePageTo(int target, int ms);
  void swipeStart();
  void swipeUpdate(double dx);
  void swipeEnd(double velocityX);
  void stopReturn();
  bool handleZoomKey(int key, QKeyEvent* event);

  QfPhotoViewerConfig config_;
  images::ImageCache& cache_;
  std::unique_ptr<kit::TimerScheduler> ownTimers_;
  kit::TimerScheduler* timers_;

  int currentIndex_ = 0;
  int reportedIndex_ = 0;
  QString currentPageKey_;
  double pagePosition_ = 0;
  bool zoomed_ = false;
  std::map<int, Slot> pages_;
  QPointer<QVariantAnimation> paging_;
  // A resize asks for pictures of the new size once it has stopped for a moment.
  QTimer resizeSettle_;
  bool swiping_ = false;

  bool chromeHidden_ = false;
  bool chromePinned_ = false;
  kit::Timer hideTimer_;
  kit::QfTransition* chromeFade_;
  QWidget* topBar_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  QGraphicsOpacityEffect* topOpacity_ = nullptr;
  QGraphicsOpacityEffect* bottomOpacity_ = nullptr;
  int barsIndex_ = -1;
  QString barsKey_;

  double dragOffset_ = 0;
  double dragOffsetAtRelease_ = 0;
  QPointer<QVariantAnimation> return_;
  bool focusedOnce_ = false;
  bool closeAsked_ = false;
};

// Wraps a page that is not a photo: it fills its area, and a drag on it pages the strip
// (mostly sideways) or pulls the viewer down to dismiss (mostly down). UI thread only.
class QfPhotoViewerCustomPage : public QWidget {
  Q_OBJECT

 public:
  QfPhotoViewerCustomPage(QWidget* content, QfStripSwipe swipe, QfPhotoViewer* viewer,
                          QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Drag { none, pending, swipe, dismiss };
  QfStripSwipe swipe_;
  QPointer<QfPhotoViewer> viewer_;
  Drag drag_ = Drag::none;
  QPointF pressAt_;
  QPointF last_;
  qint64 lastMs_ = 0;
  QPointF velocity_;
};

}  // namespace vellora::views
