#pragma once

#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/overlay_layer.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace vellora::kit {

// The modal frame of a preferences window: as large as its preferred size while that fits in
// the window less 48 px in each direction, else shrinking with the window down to 0; drawn with
// the theme's dialog surface (radius 12 without one) and labelled for assistive technology.
//
// Escape, the layout's close button (requestClose) and a press on the barrier all ask the
// route's close guard first; a guard that answers no keeps the dialog open. The frame takes the
// focus one turn after it shows, so Escape works at once. UI thread only.
class MgSettingsDialog : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QSize preferredSize{880, 600};
    QString label{};
    // Builds the content once the frame exists (the content finds the opener's theme).
    std::function<QWidget*(MgSettingsDialog&)> content{};
    // Asked before every close the user requests; absent: closing is always allowed.
    OverlayLayer::CloseGuard closeGuard{};
  };

  MgSettingsDialog(Config config, MgDialogRoute& route);
  ~MgSettingsDialog() override;

  // Opens the dialog over `context`'s window behind the modal barrier, counted as a modal
  // dialog; with `oneAtATime`, refused (null) while another dialog of that count is open.
  static MgDialogRoute* open(QWidget* context, Config config, MgDialogCount* oneAtATime = nullptr);

  // The dialog's size in a window of `window`.
  static QSize sizeFor(QSize preferred, QSize window);

  // A close asked by the user (the layout's close button): through the close guard.
  void requestClose();

  MgDialogRoute* route() const { return route_; }
  QWidget* content() const { return content_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSize preferred_;
  QPointer<MgDialogRoute> route_;
  QWidget* content_ = nullptr;
};

}  // namespace vellora::kit
