#pragma once

#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/qf/text_style.h"

#include <QWidget>

#include <optional>

namespace vellora::kit {

// The label of a shortcut for the platform of its place (shortcutLabel), on one line; the label
// is also its accessible name. Without a style: 12 px in the palette's secondary text colour.
// Digits keep one width (each is drawn centred in a cell as wide as the widest digit), so labels
// of a column line up. UI thread only.
class MgShortcutText : public QWidget {
  Q_OBJECT

 public:
  explicit MgShortcutText(PlatformShortcut shortcut,
                          std::optional<QfTextStyle> style = std::nullopt,
                          QWidget* parent = nullptr);

  const PlatformShortcut& shortcut() const { return shortcut_; }
  // The label for the current platform of its place.
  QString text() const;
  // The style it draws with now.
  QfTextStyle effectiveStyle() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  PlatformShortcut shortcut_;
  std::optional<QfTextStyle> style_;
};

// The width of `text` in `font` with every digit as wide as the widest one, and the drawing
// that goes with it (left-aligned, vertically centred in `rect`).
double tabularTextWidth(const QString& text, const QFont& font);
void drawTabularText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font);

}  // namespace vellora::kit
