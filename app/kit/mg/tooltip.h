#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/platform_shortcut.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vellora::kit {

// The bubble of a tooltip: the label and, when given, two spaces and the shortcut's label in
// the palette's secondary text colour, in the theme's tooltip box. A free layer of the window's
// OverlayHost that never takes the pointer, the focus or Escape.
class MgTooltipBubble : public OverlayLayer {
  Q_OBJECT

 public:
  MgTooltipBubble(QString label, QString shortcutText, QWidget* opener);

  const QString& label() const { return label_; }
  // Two spaces and the shortcut's label, or empty.
  const QString& shortcutRun() const { return shortcutRun_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  QString shortcutRun_;
};

// The kit's hover tooltip on a control: after the pointer has rested on `target` for the
// theme's wait (600 ms), a bubble shows below it (above when there is no room), inside the
// window; leaving, pressing, scrolling or hiding the control takes it away. The bubble is a
// free layer of the window's OverlayHost, so it is drawn above everything and the pointer
// passes through it. Without `excludeFromSemantics` the text is also the control's accessible
// description (the kit's icon button excludes it: it carries its own label).
// Owned by `target` (a child QObject); UI thread only.
class MgTooltip : public QObject {
  Q_OBJECT

 public:
  MgTooltip(QWidget* target, QString label, std::optional<PlatformShortcut> shortcut = std::nullopt,
            bool excludeFromSemantics = false, TimerScheduler* timers = nullptr);
  ~MgTooltip() override;

  void setLabel(QString label);
  void setShortcut(std::optional<PlatformShortcut> shortcut);
  const QString& label() const { return label_; }

  // The bubble while it shows, else null.
  MgTooltipBubble* bubble() const { return bubble_; }
  // Shows or hides at once (the gallery's preview and the wait's end).
  void showNow();
  void hide();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateSemantics();
  int waitMs() const;

  QPointer<QWidget> target_;
  QString label_;
  std::optional<PlatformShortcut> shortcut_;
  bool excludeFromSemantics_;
  TimerScheduler* timers_;
  Timer wait_;
  QPointer<MgTooltipBubble> bubble_;
};

}  // namespace vellora::kit
