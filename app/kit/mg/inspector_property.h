#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vellora::kit {

class MgInteractive;
class MgStyledLabel;

// One labelled value of the inspector: the label (12, secondary text colour), 2 px, the value
// (14, text colour, wrapped rather than cut off; laid out left to right when asked, for file
// names), and 12 px below. Without a tap action the value is selectable text; with one it is
// underlined and interactive, read as "label: value", with a focus ring of radius 4, and runs the
// action when activated. UI thread only.
class InspectorProperty : public QWidget {
  Q_OBJECT

 public:
  InspectorProperty(QString label, QString value, std::function<void()> onTap = {},
                    bool leftToRight = false, QWidget* parent = nullptr);

  MgStyledLabel* labelView() const { return label_; }
  MgStyledLabel* valueView() const { return value_; }
  // The interactive region around the value; null without a tap action.
  MgInteractive* link() const { return link_; }

 private:
  MgStyledLabel* label_;
  MgStyledLabel* value_;
  MgInteractive* link_ = nullptr;
};

}  // namespace vellora::kit
