#include "app/kit/mg/inspector_property.h"

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vellora::kit {

namespace {

// The tappable value: the label inside, and the focus ring (radius 4) around it in keyboard mode.
class ValueLink : public MgInteractive {
 public:
  ValueLink(MgStyledLabel* value, QWidget* parent) : MgInteractive(parent), value_(value) {}

  // As wide as the value on one line, so that a short value is not wrapped the way a wrapped
  // label's own hint balances its lines; narrower room wraps it (height for width).
  QSize sizeHint() const override {
    const QSize hint = MgInteractive::sizeHint();
    const QString text = value_->text();
    const int oneLine = value_->fontMetrics().horizontalAdvance(text) + 1;
    const int width = std::max(hint.width(), oneLine);
    return QSize(width, hasHeightForWidth() ? heightForWidth(width) : hint.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!(states() & MgState::focused)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    focusRingDecoration(this, QfCornerRadii::all(4)).paint(painter, QRectF(rect()));
  }

 private:
  MgStyledLabel* value_;
};

}  // namespace

InspectorProperty::InspectorProperty(QString label, QString value, std::function<void()> onTap,
                                     bool leftToRight, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(0);
  const QString spoken = label + QStringLiteral(": ") + value;
  label_ = new MgStyledLabel(
      std::move(label), [](const QWidget* place) { return QfTypography::secondary12(place); },
      this);
  column->addWidget(label_);
  column->addSpacing(2);

  const bool underline = static_cast<bool>(onTap);
  value_ = new MgStyledLabel(
      std::move(value), [](const QWidget* place) { return QfTypography::style(place, 14); },
      nullptr);
  value_->setWordWrap(true);
  value_->setUnderlined(underline);
  if (leftToRight) {
    value_->setLayoutDirection(Qt::LeftToRight);
    value_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  }

  if (!onTap) {
    value_->setParent(this);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(value_);
    return;
  }
  link_ = new ValueLink(value_, this);
  link_->setOnPress(std::move(onTap));
  link_->setSemanticsLabel(spoken);
  link_->setLabelReplacesContent(true);
  link_->setButton(true);
  auto* inside = new QVBoxLayout(link_);
  inside->setContentsMargins(0, 0, 0, 0);
  inside->addWidget(value_);
  column->addWidget(link_, 0, Qt::AlignLeading);
}

}  // namespace vellora::kit
