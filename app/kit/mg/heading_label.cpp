/*
 * Makes a styled label appear as a heading in the accessibility tree, through an interface factory
 * that the first label constructed installs.
 */
#include "app/kit/mg/heading_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vellora::kit {

namespace {

QAccessibleInterface* headingLabelAccessible(const QString&, QObject* object) {
  if (auto* heading = qobject_cast<MgHeadingLabel*>(object)) {
    return new QAccessibleWidget(heading, QAccessible::Heading, heading->text());
  }
  // Null lets Qt go on to its other factories.
  return nullptr;
}

}  // namespace

MgHeadingLabel::MgHeadingLabel(QString text, StyleOf style, QWidget* parent)
    : MgStyledLabel(std::move(text), std::move(style), parent) {
  static const bool installed = [] {
    QAccessible::installFactory(headingLabelAccessible);
    return true;
  }();
  Q_UNUSED(installed);
  // Reads the member, because the parameter was moved into the base.
  setAccessibleName(this->text());
}

}  // namespace vellora::kit
