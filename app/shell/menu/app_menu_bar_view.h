#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/menu_entries.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QMenuBar;
class QVBoxLayout;

namespace vellora::kit {
class MgMenuPanel;
class SystemFontListener;
class MgStateFill;
}  // namespace vellora::kit

namespace vellora::shell {

// One menu's button of the in-window bar: its title (13 px), the hover and press fills at
// radius 6, shown selected while its menu is open. A press opens the menu's entries (the kit's
// menu rows: shortcuts, check marks, disabled entries) below the button.
class AppMenuBarButton : public kit::MgInteractive {
  Q_OBJECT

 public:
  AppMenuBarButton(QString title, std::function<std::vector<kit::AppMenuEntry>()> entries,
                   QWidget* parent = nullptr);
  ~AppMenuBarButton() override;

  const QString& title() const { return title_; }
  // The open menu's root panel, or null.
  kit::MgMenuPanel* openPanel() const;
  void closeMenu();

  QSize sizeHint() const override;

 protected:
  void onStatesChanged(kit::MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void openMenu();

  QString title_;
  std::function<std::vector<kit::AppMenuEntry>()> entries_;
  kit::MgStateFill* fill_;
  QPointer<kit::MgMenuPanel> panel_;
};

// The window's menu bar around the window content. On an Apple platform with a platform menu
// bar the model becomes that bar (nativeMenuBar) and the content fills the view; elsewhere a
// column: on top a bar in the background colour with a 1 px divider line at its bottom and a
// button per menu, below it the content taking the rest. No key of the bar is a QAction
// shortcut: the window's bindings run the commands.
//
// setModel() takes the model of each build; buttons are made again only when the titles
// change, so an open menu stays open. The bar is also made again (closing an open menu) when
// the system fonts change (kit::SystemFonts); fontGeneration() counts those rebuilds from 0.
// UI thread only.
class AppMenuBarView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBarHeight = 32;

  AppMenuBarView(std::vector<kit::AppMenu> model, QWidget* child, QWidget* parent = nullptr);
  ~AppMenuBarView() override;

  void setModel(std::vector<kit::AppMenu> model);
  const std::vector<kit::AppMenu>& model() const { return model_; }
  QWidget* child() const { return child_; }
  bool isNative() const { return native_ != nullptr; }
  // The in-window bar and its buttons (none while native).
  QWidget* bar() const { return bar_; }
  std::vector<AppMenuBarButton*> buttons() const;
  QMenuBar* nativeBar() const { return native_; }
  int fontGeneration() const;

 private:
  void buildBar();
  void fillNative();
  std::vector<QString> titles() const;

  std::vector<kit::AppMenu> model_;
  QPointer<QWidget> child_;
  QVBoxLayout* column_;
  QWidget* bar_ = nullptr;
  QMenuBar* native_ = nullptr;
  std::vector<QString> builtTitles_;
  kit::SystemFontListener* fonts_ = nullptr;
};

}  // namespace vellora::shell
