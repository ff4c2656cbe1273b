#include "app/shell/app_start.h"

#include "engine/engine.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vellora::shell {

int startApp(engine::Engine& engine) {
  // The root view the rest of the app is built into.
  auto* root = new QWidget(engine.rootView);
  root->setObjectName(QStringLiteral("appRoot"));
  auto* layout = new QVBoxLayout(engine.rootView);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(root);
  return 0;
}

}  // namespace vellora::shell
