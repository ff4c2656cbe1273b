#pragma once

#include "app/kit/mg/dialog_route.h"
#include "app/kit/qf/text_style.h"
#include "app/kit/theme/kit_enums.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace vellora::kit {

class MgButton;
class MgIconButton;

// One button of a dialog. Without a press handler the button is disabled. The default action is
// drawn as primary whatever its kind, and Enter runs it.
struct MgDialogAction {
  QString label;
  std::function<void()> onPress;
  MgButtonKind kind = MgButtonKind::secondary;
  bool isDefault = false;
};

// 400, 560 or 880.
int mgDialogPreferredWidth(MgDialogSize size);

// The kit's dialog frame, the only child of its route: a header with the title (17, 600) and the
// close button, a body with the message (body14) and the content, which scrolls when the dialog
// reaches its maximum height, and the actions aligned to the end, wrapping, 8 px apart.
//
// Keys: Enter (key-down, not a repeat, no Control, Alt or Meta) runs the default action when it
// has a handler, unless the focus is on a kit control outside a text field (that control
// activates itself); Escape goes to the route, which closes without a value even when its
// barrier is not dismissible. The frame takes the focus one turn after opening unless something
// inside has it, so Enter and Escape work at once; Tab never lands on the frame or on the close
// button. UI thread only.
class MgDialog : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString title;
    std::optional<QString> message;
    QWidget* content = nullptr;  // taken over by the dialog
    std::vector<MgDialogAction> actions;
    MgDialogSize size = MgDialogSize::small;
    bool showCloseButton = true;
  };

  MgDialog(Config config, MgDialogRoute& route);
  ~MgDialog() override;

  MgDialogSize dialogSize() const { return size_; }
  MgDialogRoute* route() const { return route_; }
  QLabel* titleLabel() const { return title_; }
  MgIconButton* closeButton() const { return closeButton_; }
  const std::vector<MgButton*>& buttons() const { return buttons_; }
  QScrollArea* body() const { return body_; }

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
  MgDialogSize size_;
  std::vector<MgDialogAction> actions_;
  QWidget* header_ = nullptr;
  QLabel* title_ = nullptr;
  MgIconButton* closeButton_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* bodyContent_ = nullptr;
  QWidget* actionsRow_ = nullptr;
  std::vector<MgButton*> buttons_;
};

// Pieces shared by the kit's dialogs.
namespace mg_dialog {

// The frame's surface: the dialog theme's fill and radius (the background and 12 without one).
void paintSurface(QWidget* frame);
// A word-wrapping label in `style`.
QLabel* textLabel(const QString& text, const QfTextStyle& style, QWidget* parent);
// The height `widget` wants at `width`.
int heightAt(const QWidget* widget, int width);
// Whether `widget`, or one of its ancestors below `stop`, is a text-entry field, or a kit
// control (MgInteractive).
bool insideTextField(const QWidget* widget, const QWidget* stop);
bool insideKitControl(const QWidget* widget, const QWidget* stop);
// Enter or numpad Enter pressed, not a repeat, without Control, Alt or Meta.
bool isPlainEnter(const QKeyEvent& event);
// Gives `frame` the focus one turn later, unless it is gone or the focus is already inside it.
void focusLater(QWidget* frame);

}  // namespace mg_dialog

}  // namespace vellora::kit
