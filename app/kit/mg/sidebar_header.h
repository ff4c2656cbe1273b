#pragma once

#include "app/kit/mg/interactive.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vellora::kit {

class MgStateFill;
class QfTransition;

// The static title of a header (14 px, 600, secondary text colour, one line), announced as a
// heading.
class MgSidebarHeaderTitle : public QWidget {
  Q_OBJECT

 public:
  MgSidebarHeaderTitle(QString title, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
};

// The title line of a sidebar group: a row 28 high, 8 px of padding left and right, the title
// (14 px, 600, secondary text colour, one line, announced as a heading) taking the free width,
// then the trailing control when given.
//
// Without a toggle handler the header is static. With one, the title part is a kit interactive
// region that runs the handler on press: hover fill and focus ring at radius 6 (120 ms), and
// after the title a 4 px gap and a 16 px chevron pointing down while expanded, turned a quarter
// counter-clockwise while collapsed (120 ms; at once under reduced motion). It is announced as a
// heading with its expanded state and the expand or collapse hint. UI thread only.
class MgSidebarHeader : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 28;

  // Takes `trailing` (may be null).
  MgSidebarHeader(QString title, bool collapsed, std::function<void()> onToggle,
                  QWidget* trailing = nullptr, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  bool isCollapsed() const { return collapsed_; }
  void setCollapsed(bool collapsed);
  bool isCollapsible() const { return toggle_ != nullptr; }
  // The interactive title part of a collapsible header, else null.
  MgInteractive* toggle() const { return toggle_; }
  QWidget* trailing() const { return trailing_; }

 private:
  QString title_;
  bool collapsed_;
  MgInteractive* toggle_ = nullptr;
  QPointer<QWidget> trailing_;
};

}  // namespace vellora::kit
