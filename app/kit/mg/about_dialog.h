#pragma once

#include "app/kit/mg/dialog_route.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QScrollArea;

namespace vellora::kit {

class MgButton;

// The kit's about box, 400 px wide (narrower only in a window under 448): the logo in a 64 px
// box, "Vellora" (20, 600), the description, the version and the detail lines with tabular
// figures, the legal text, a centred wrap of link buttons, and a Close button (secondary, the
// default) that closes without a value, as do Escape and Enter outside a kit control. The frame
// takes the focus one turn after opening; Tab never lands on it. UI thread only.
class MgAboutDialog : public QWidget {
  Q_OBJECT

 public:
  struct Link {
    QString label;
    std::function<void()> onPress;
  };
  struct Config {
    QWidget* logo = nullptr;  // taken over; shown at 64 x 64
    QString version;
    QString description;
    std::vector<QString> details;
    QString legal;
    std::vector<Link> links;
  };

  static constexpr int kWidth = 400;

  MgAboutDialog(Config config, MgDialogRoute& route);

  MgButton* closeButton() const { return closeButton_; }
  const std::vector<MgButton*>& linkButtons() const { return linkButtons_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<MgDialogRoute> route_;
  QScrollArea* body_ = nullptr;
  QWidget* bodyContent_ = nullptr;
  QWidget* actionsRow_ = nullptr;
  MgButton* closeButton_ = nullptr;
  std::vector<MgButton*> linkButtons_;
};

}  // namespace vellora::kit
