#pragma once

#include "app/core/stream.h"

#include <QWidget>

#include <functional>

namespace vellora::kit {
class MgButton;
}

namespace vellora::shell {

// What the app root shows while the library is being prepared: the window's background and
// nothing else.
class LoadingScreen : public QWidget {
  Q_OBJECT

 public:
  explicit LoadingScreen(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// What the app root shows when the library could not be prepared: a warning icon, a title, an
// explanation and one primary button that tries again. Texts follow the locale of the nearest
// localization scope.
class PreparationFailedScreen : public QWidget {
  Q_OBJECT

 public:
  PreparationFailedScreen(std::function<void()> onRetry, QWidget* parent = nullptr);

  kit::MgButton* retryButton() const { return retry_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateTexts();
  QRectF contentRect() const;

  kit::MgButton* retry_;
  core::Subscription localeChanges_;
};

// Stands in for the library window until it is built: an empty surface in the window's
// background colour.
class LibraryWindowPlaceholder : public QWidget {
  Q_OBJECT

 public:
  explicit LibraryWindowPlaceholder(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellora::shell
