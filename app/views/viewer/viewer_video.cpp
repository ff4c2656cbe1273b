#include "app/views/viewer/viewer_video.h"

#include "app/views/viewer/photo_page.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace vellora::views {

namespace {

constexpr qint64 kSeekStepMs = 5000;

}  // namespace

bool ViewerVideoController::handleKey(const QKeyEvent& event, bool rightToLeft) {
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (event.type() != QEvent::KeyPress || !openKey() ||
      (mods & (Qt::ControlModifier | Qt::MetaModifier))) {
    return false;
  }
  if (mods & Qt::AltModifier) {
    if (event.key() != Qt::Key_Left && event.key() != Qt::Key_Right) return false;
    // Left means back, except in a right-to-left layout, where both tests are true, back is false
    // and Left seeks forward by 5000 ms.
    const bool back = (event.key() == Qt::Key_Left) != rightToLeft;
    seekBy(back ? -kSeekStepMs : kSeekStepMs);
    return true;
  }
  // Holding the key doesn't flip the sound on and off; its repeats are left untaken.
  if (event.key() == Qt::Key_M && !event.isAutoRepeat()) {
    toggleMute();
    return true;
  }
  return false;
}

void StandInVideoController::openItem(std::optional<library::MediaEntry> item) {
  std::optional<QString> key;
  if (item) key = item->key();
  // Asking for the open item again keeps its play state and isn't counted as an opening.
  if (key == openKey_) return;
  openKey_ = key;
  playing_ = false;
  if (key) ++opens_;
}

QWidget* makeVideoStillPage(const ViewerVideoPageArgs& args, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("viewer-video-still"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  if (args.cache && args.still) {
    // The photo page paints the still; it takes no input, so drags reach the page around it.
    auto* still = new QfPhotoPage(*args.cache, 1.0, page);
    still->setAttribute(Qt::WA_TransparentForMouseEvents);
    still->setImage(args.still->clone());
    layout->addWidget(still);
  }
  return page;
}

}  // namespace vellora::views
