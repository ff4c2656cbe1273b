/*
 * Keeps one replaceable column in a page without margins and makes the small parts that fill it. A
 * subclass calls rebuild(), which calls the subclass's build() on a fresh column and only then
 * puts that column in the page's layout. As build() is pure virtual here, the first rebuild() has
 * to come from the subclass, not from this constructor.
 */
#include "app/views/settings/settings_page.h"

#include "app/kit/mg/labeled_row.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QAccessible>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent), outer_(new QVBoxLayout(this)) {
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
}

void SettingsPage::rebuild() {
  // A state that arrives while building (an answer that did not wait) builds once more after.
  if (building_) {
    // A nested call only leaves a mark, so build() never runs inside itself; several calls during
    // one pass cost one more pass.
    again_ = true;
    return;
  }
  building_ = true;
  do {
    again_ = false;
    if (column_) {
      // deleteLater() keeps the old column a child of the page until the event loop runs, so it is
      // hidden and leaves the layout now.
      column_->hide();
      outer_->removeWidget(column_);
      column_->deleteLater();
    }
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build(*layout);
    layout->addStretch(1);
    outer_->addWidget(column);
    column_ = column;
    if (isVisible()) column->show();
  } while (again_);
  building_ = false;
}

QWidget* settingsHeading(const QString& text, QWidget* parent) {
  auto* label = new MgStyledLabel(
      text, [](const QWidget* place) { return QfTypography::title14(place); }, parent);
  label->setAccessibleDescription(QStringLiteral("heading"));
  label->setContentsMargins(0, 0, 0, 4);
  label->setWordWrap(true);
  return label;
}

QWidget* secondaryText(const QString& text, QWidget* parent) {
  auto* label = new MgStyledLabel(
      text,
      [](const QWidget* place) {
        return QfTypography::style(place, 13, QfPalette::of(place).secondaryText());
      },
      parent);
  label->setWordWrap(true);
  return label;
}

QWidget* settingsRow(const QString& title, std::optional<QString> description, QWidget* control,
                     const QString& key) {
  auto* row = new MgLabeledRow(title, std::move(description), control);
  // The key names the control, not the row; an empty key keeps the name the control already has.
  if (!key.isEmpty()) control->setObjectName(key);
  return row;
}

}  // namespace vellora::views
