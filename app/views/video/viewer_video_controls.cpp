/*
 * Builds the row of video controls and keeps it in step with the playback controller. The
 * constructor makes the widgets once; after that each changed() signal runs rebuild(), which reads
 * the handle's state and writes pictures, labels, clock texts and slider callbacks into them.
 * Input goes the other way: buttons and slider call the controller, and the row shows the outcome
 * at the next changed(). handleViewerVideoKey() is the keyboard's route to the same controller.
 */
#include "app/views/video/viewer_video_controls.h"

#include "app/kit/mg/media_slider.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/icon_button.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/video/playback_clock.h"
#include "app/views/video/video_playback_controller.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QThread>

namespace vellora::views {

using namespace vellora::kit;
using Duration = std::chrono::microseconds;

namespace {

QfIconPicture videoIcon(QfIcons icon) {
  QfIconPicture picture = QfAssetIcon(icon);
  picture.width = 16;
  picture.height = 16;
  return picture;
}

}  // namespace

// A clock text in the small style with tabular figures, as wide as its widest form so far.
class PlaybackClockText : public QWidget {
 public:
  explicit PlaybackClockText(QWidget* parent = nullptr) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setText(formatPlaybackClock(Duration(0)));
  }
  const QString& text() const { return text_; }
  void setText(QString text) {
    // rebuild() sends the text again on every change; an equal one must not cost a new layout and
    // repaint.
    if (text == text_) return;
    text_ = std::move(text);
    // sizeHint() depends on the text, so the layout has to be told to ask for it again.
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(QfTypography::body12(this).toFont());
    return QSize(qCeil(tabularWidth(text_, metrics)) + 1, qCeil(metrics.height()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawTabularLine(painter, rect(), text_, QfTypography::body12(this), Qt::AlignCenter);
  }

 private:
  QString text_;
};

ViewerVideoControls::ViewerVideoControls(VideoPlaybackController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller), row_(new QWidget(this)) {
  setObjectName(QStringLiteral("viewer-video-controls"));
  const auto texts = l10n::AppLocalizations::of(this);
  // Starts with an empty press callback; rebuild() gives it one when the video is ready.
  play_ = new QfIconButton(videoIcon(QfIcons::playerPlay), texts->videoPlay(), {}, false);
  play_->setObjectName(QStringLiteral("viewer-video-play"));
  playTip_ = new MgTooltip(play_, texts->videoPlay(), std::nullopt, true);
  position_ = new PlaybackClockText;
  MgMediaSlider::Config config;
  config.step = std::chrono::seconds(5);
  config.label = texts->videoPosition();
  slider_ = new MgMediaSlider(config);
  duration_ = new PlaybackClockText;
  // The mute callback is set once here, as it does not depend on the video being ready.
  // controller_ is a QPointer and turns null if the controller goes first, hence the check.
  mute_ = new QfIconButton(
      videoIcon(QfIcons::volume), texts->videoMute(),
      [this] {
        if (controller_) controller_->toggleMute();
      },
      false);
  mute_->setObjectName(QStringLiteral("viewer-video-mute"));
  muteTip_ = new MgTooltip(mute_, texts->videoMute(), std::nullopt, true);

  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(play_);
  row->addWidget(position_);
  row->addWidget(slider_, 1);
  row->addWidget(duration_);
  row->addWidget(mute_);
  // The bar keeps its height while empty: the viewer lays it out once, before a video has
  // opened.
  QSizePolicy rowPolicy = row_->sizePolicy();
  rowPolicy.setRetainSizeWhenHidden(true);
  row_->setSizePolicy(rowPolicy);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(row_);
  if (controller_) {
    connect(controller_, &VideoPlaybackController::changed, this, &ViewerVideoControls::rebuild);
  }
  // Sets the first state, since the controller may have a handle already and send no signal soon.
  rebuild();
}

bool ViewerVideoControls::isEmpty() const {
  // isHidden() tells what rebuild() asked for, even while the viewer itself is not on screen;
  // isVisible() would be false then.
  return row_->isHidden();
}

QString ViewerVideoControls::positionText() const {
  return position_->text();
}

QString ViewerVideoControls::durationText() const {
  return duration_->text();
}

void ViewerVideoControls::rebuild() {
  Q_ASSERT(QThread::currentThread() == thread());
  VideoPlayerHandle* handle = controller_ ? controller_->handle() : nullptr;
  // A handle implies a live controller, so hasFailed() is reached only with controller_ set. The
  // code after the return relies on this too.
  const bool empty = !handle || controller_->hasFailed();
  row_->setVisible(!empty);
  if (empty) return;
  const auto texts = l10n::AppLocalizations::of(this);
  const VideoPlaybackState& state = handle->state();

  play_->setPicture(videoIcon(state.playing ? QfIcons::playerPause : QfIcons::playerPlay));
  play_->setSemanticsLabel(state.playing ? texts->videoPause() : texts->videoPlay());
  playTip_->setLabel(state.playing ? texts->videoPause() : texts->videoPlay());
  if (state.ready) {
    play_->setOnPress([this] {
      if (controller_) controller_->togglePlay();
    });
  } else {
    // Until the video is ready the button stays in view, but its old callback is taken away.
    play_->setOnPress({});
  }

  position_->setText(formatPlaybackClock(state.position));
  duration_->setText(formatPlaybackClock(state.duration));

  // Starts from the slider's present config, so the step and label set in the constructor survive.
  MgMediaSlider::Config config = slider_->config();
  config.position = state.position;
  // The slider gets zero until the video is ready, even if the state already holds a duration.
  config.duration = state.ready ? state.duration : Duration(0);
  // The slider keeps these callbacks between rebuilds. They hold a QPointer, so a drag that
  // outlasts the controller does nothing.
  QPointer<VideoPlaybackController> controller = controller_;
  config.onChanged = [controller](Duration at) {
    if (controller) controller->seekNow(at);
  };
  // A drag runs startScrub(), then seekTo() as it moves, then endScrub(); onChanged above goes
  // straight to seekNow().
  config.onChangeStart = [controller](Duration at) {
    if (controller) controller->startScrub(at);
  };
  config.onChange = [controller](Duration at) {
    if (controller) controller->seekTo(at);
  };
  config.onChangeEnd = [controller](Duration at) {
    if (controller) controller->endScrub(at);
  };
  // Reads the duration text when called, so the spoken total matches the one on screen.
  config.valueFormatter = [this](Duration at) {
    const auto texts = l10n::AppLocalizations::of(this);
    return texts->countOfTotal(formatPlaybackClock(at), duration_->text());
  };
  slider_->setConfig(std::move(config));

  const bool muted = controller_->isMuted();
  mute_->setPicture(videoIcon(muted ? QfIcons::volumeOff : QfIcons::volume));
  mute_->setSelected(muted);
  mute_->setSemanticsLabel(muted ? texts->videoUnmute() : texts->videoMute());
  muteTip_->setLabel(muted ? texts->videoUnmute() : texts->videoMute());
}

bool handleViewerVideoKey(VideoPlaybackController& controller, const QKeyEvent& event,
                          bool rightToLeft) {
  if (event.type() != QEvent::KeyPress || !controller.handle()) return false;
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  // Tested before Option, so Control + Option + Left is refused as well.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  if (modifiers & Qt::AltModifier) {
    if (event.key() != Qt::Key_Left && event.key() != Qt::Key_Right) return false;
    // The comparison flips the direction for right-to-left: Right gives true != false, forward 5
    // s, in a left-to-right layout, and true != true, back 5 s, in the other.
    const bool forward = (event.key() == Qt::Key_Right) != rightToLeft;
    controller.seekBy(forward ? std::chrono::seconds(5) : -std::chrono::seconds(5));
    return true;
  }
  // Holding M would otherwise flip the sound on and off with each repeat. The seek keys above do
  // accept repeats.
  if (event.key() == Qt::Key_M && !event.isAutoRepeat()) {
    controller.toggleMute();
    return true;
  }
  return false;
}

}  // namespace vellora::views
