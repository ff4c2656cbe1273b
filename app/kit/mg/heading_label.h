#pragma once

#include "app/kit/mg/styled_label.h"

namespace vellora::kit {

// A styled label that assistive technology announces as a heading. UI thread only.
class MgHeadingLabel : public MgStyledLabel {
  Q_OBJECT

 public:
  MgHeadingLabel(QString text, StyleOf style, QWidget* parent = nullptr);
};

}  // namespace vellora::kit
