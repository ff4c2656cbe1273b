#include "app/shell/app_start.h"

#include "app/kit/qf/font_family.h"
#include "app/library/thumbnail_disk_cache.h"
#include "engine/engine.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vellora::shell {

int startApp(engine::Engine& engine) {
  // The thumbnail cache copies the hook when it is built, so it is set before any service.
  if (!library::thumbnailFolderHook()) {
    library::setThumbnailFolderHook(&library::platformThumbnailFolder);
  }

  // The kit's typefaces ship beside the app; they are registered before anything is drawn.
  kit::registerKitFonts();

  // The root view the rest of the app is built into.
  auto* root = new QWidget(engine.rootView);
  root->setObjectName(QStringLiteral("appRoot"));
  auto* layout = new QVBoxLayout(engine.rootView);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(root);
  return 0;
}

}  // namespace vellora::shell
