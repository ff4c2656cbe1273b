#include "app/kit/qf/photo_viewer_overlays.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/views/video/video_playback_controller.h"
#include "app/views/video/video_source_factory.h"
#include "app/views/video/video_surface.h"
#include "app/views/video/viewer_video_controls.h"
#include "app/views/video/viewer_video_page.h"
#include "tools/gallery/gallery_pages.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::gallery {

using namespace vellora::kit;
using namespace std::chrono_literals;

namespace {

class VideoCaption : public QWidget {
 public:
  // Only the height is fixed; the width comes from the layout the caption is put in.
  explicit VideoCaption(QString text) : text_(std::move(text)) { setFixedHeight(22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The text style is looked up from this widget on each paint, so it isn't cached across theme
    // changes.
    drawStyledText(p, rect(), text_, QfTypography::secondary12(this));
  }

 private:
  QString text_;
};

// A surface that shows one painted picture.
class PaintedSurface : public views::VideoSurface {
 public:
  PaintedSurface() {
    // The frame is 16:9 like the reported video size. The ellipse is centred at y 460 with a
    // vertical radius of 200, so its top is at y 260 and only the lowest 100 rows show it as a
    // hill.
    QImage frame(640, 360, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(0x2f, 0x6f, 0xb5));
    sky.setColorAt(1, QColor(0xf2, 0xb2, 0x6b));
    p.fillRect(frame.rect(), sky);
    p.setBrush(QColor(0x2b, 0x3a, 0x2b));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(200, 460), 360, 200);
    // Painting ends before the image is handed on; otherwise the painter would stay active on it
    // until the constructor returns.
    p.end();
    showFrame(frame);
  }
  // The size asked for is ignored, so the picture stays at 640 by 360 whatever the widget's size.
  void setTargetSize(QSize) override {}
};

// A player that opens at once, knows its size and never moves.
class StillPlayer final : public views::VideoPlayer {
 public:
  // Nothing publishes to these streams, so listeners hear no change from the player and the page
  // sets the state itself. Playing and completed share one publisher, as do position and duration;
  // publishing a value would reach both meanings at once.
  core::Stream<bool> playing() const override { return flags_.stream(); }
  core::Stream<bool> completed() const override { return flags_.stream(); }
  core::Stream<Duration> position() const override { return times_.stream(); }
  core::Stream<Duration> duration() const override { return times_.stream(); }
  core::Stream<int> width() const override { return sizes_.stream(); }
  core::Stream<int> height() const override { return sizes_.stream(); }
  core::Stream<bool> error() const override { return errors_.stream(); }
  int videoWidth() const override { return 1920; }
  int videoHeight() const override { return 1080; }
  views::VideoSurface* surface() const override { return &surface_; }
  // Each command finishes without suspending and changes nothing, so an awaiting caller carries on
  // at once.
  QCoro::Task<> setVolume(int) override { co_return; }
  QCoro::Task<> open(QString) override { co_return; }
  QCoro::Task<> play() override { co_return; }
  QCoro::Task<> pause() override { co_return; }
  QCoro::Task<> seek(Duration) override { co_return; }
  QCoro::Task<> dispose() override { co_return; }

 private:
  // Mutable because the const surface() hands out a non-const pointer. The player owns the
  // surface, so that pointer is good only while the player lives.
  mutable PaintedSurface surface_;
  core::Publisher<bool> flags_;
  core::Publisher<Duration> times_;
  core::Publisher<int> sizes_;
  core::Publisher<bool> errors_;
};

// Every key is a file; players are still pictures that open at once, or never.
views::VideoSourceFactory* stillSources(bool opens, QObject* owner) {
  // With opens false the wait is 24 hours, longer than a gallery run is expected to last, which
  // keeps the item in its opening state.
  views::VideoPlayerHandle::Collaborators players{
      []() -> QCoro::Task<std::shared_ptr<views::VideoPlayer>> {
        co_return std::make_shared<StillPlayer>();
      },
      [] { return true; }, opens ? 0ms : 24h};
  auto* sources = new views::VideoSourceFactory(
      {[](QString key) -> QCoro::Task<std::optional<library::LibraryFileLocation>> {
         library::LibraryFileLocation location;
         // The key "f:playing" becomes "/gallery/f:playing". No such file has to exist, since
         // StillPlayer::open ignores its path.
         location.path = u"/gallery/"_qs + key;
         co_return location;
       },
       nullptr, players});
  // This connection frees the factory when the owner is destroyed, so callers must not delete it.
  QObject::connect(owner, &QObject::destroyed, [sources] { delete sources; });
  return sources;
}

// Entries differ only in their key, and the fixed time keeps the page the same from run to run.
library::MediaEntry galleryVideo(const QString& key) {
  library::MediaEntry::Fields fields;
  fields.key = key;
  fields.kind = library::MediaKind::video;
  fields.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  fields.name = u"clip.mp4"_qs;
  return library::MediaEntry(fields);
}

// A flat colour, easy to tell from the gradient of the painted frame, so it is plain which of the
// two is on show.
QImage stillPicture() {
  QImage still(320, 180, QImage::Format_RGB32);
  still.fill(QColor(0x55, 0x66, 0x77));
  return still;
}

// A page over the bottom bar holding the controls, on the viewer's dark ground.
QWidget* viewerColumn(QWidget* parent, views::VideoPlaybackController* controller,
                      const QString& key, bool unavailable) {
  auto* column = new QWidget(parent);
  // A plain child widget doesn't paint its palette's window colour unless this is on.
  column->setAutoFillBackground(true);
  QPalette ground = column->palette();
  ground.setColor(QPalette::Window, QColor(0x11, 0x11, 0x11));
  column->setPalette(ground);
  column->setFixedSize(420, 300);
  // The viewer is dark in both modes.
  QfThemeScope::install(column, buildAppTheme(QfBrightness::dark, QfPalette::standardDark()));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The stretch of 1 gives the page all the height that the bar below leaves over.
  layout->addWidget(
      new views::ViewerVideoPage(
          {galleryVideo(key), controller, stillPicture(), true, [] {}, unavailable}, column),
      1);
  // The controls get the same controller as the page above, so both follow one playback state.
  layout->addWidget(
      new QfPhotoViewerBottomBar(new views::ViewerVideoControls(controller, column), column));
  return column;
}

}  // namespace

QWidget* buildViewsVideoPage() {
  auto* page = new QWidget;
  new l10n::LocalizationScope(page, l10n::appLocalizationDelegates(), l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(8);

  auto* playing = new views::VideoPlaybackController(*stillSources(true, page), page);
  auto* opening = new views::VideoPlaybackController(*stillSources(false, page), page);
  auto* failed = new views::VideoPlaybackController(*stillSources(true, page), page);
  // The mute is set on the controller, because the state written further down says nothing about
  // sound.
  playing->toggleMute();
  playing->openItem(galleryVideo(u"f:playing"_qs));
  opening->openItem(galleryVideo(u"f:opening"_qs));
  failed->openItem(galleryVideo(u"f:failed"_qs));

  outer->addWidget(new VideoCaption(QStringLiteral(
      "Video page and controls: playing and muted at 0:42 of 3:05; opening (the still, play "
      "disabled)")));
  auto* top = new QHBoxLayout;
  top->setSpacing(24);
  top->addWidget(viewerColumn(page, playing, u"f:playing"_qs, false));
  top->addWidget(viewerColumn(page, opening, u"f:opening"_qs, false));
  top->addStretch();
  outer->addLayout(top);

  outer->addWidget(new VideoCaption(
      QStringLiteral("Failure panels: without libmpv, and a video that cannot play")));
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(24);
  // Both columns share the failed controller. This one differs by its unavailable flag and by a
  // key the controller never opens; the next one uses the opened key and relies on the error
  // state.
  bottom->addWidget(viewerColumn(page, failed, u"f:unavailable"_qs, true));
  bottom->addWidget(viewerColumn(page, failed, u"f:failed"_qs, false));
  bottom->addStretch();
  outer->addLayout(bottom);
  outer->addStretch();

  // The states the players would report.
  auto show = [playing, failed] {
    // There may be no handle yet, in which case this call does nothing for that controller. The
    // opening controller is left out on purpose, as its state must stay untouched.
    if (auto* handle = playing->handle()) {
      handle->updateState([](views::VideoPlaybackState& s) {
        s.ready = true;
        s.playing = true;
        s.position = 42s;
        // 185 seconds is 3:05 and the position of 42 seconds is 0:42, the times the caption names.
        // Change them together.
        s.duration = 185s;
        s.aspectRatio = 16.0 / 9.0;
      });
    }
    if (auto* handle = failed->handle()) {
      handle->updateState([](views::VideoPlaybackState& s) { s.error = true; });
    }
  };
  // Run on every change and once directly, so the state is applied whether the handle exists
  // already or turns up later. Using page as context ends the connection with the page.
  QObject::connect(playing, &views::VideoPlaybackController::changed, page, show);
  show();
  return page;
}

}  // namespace vellora::gallery
