#pragma once

#include <QWidget>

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
