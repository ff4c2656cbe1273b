#include "app/views/viewer/viewer_video.h"

#include "app/views/viewer/photo_page.h"

#include <QVBoxLayout>

namespace vellora::views {

void StandInVideoController::openItem(std::optional<library::MediaEntry> item) {
  std::optional<QString> key;
  if (item) key = item->key();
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
