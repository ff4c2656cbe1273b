/*
 * Builds a placeholder as a column of widgets and gives its title a heading role for assistive
 * technology. The constructor does the whole job: it registers the accessibility factory, then
 * stacks icon, title, optional message and optional action row from top to bottom. Gaps are added
 * together with the part they precede, so an absent part leaves no blank space.
 */
#include "app/kit/mg/empty_state.h"

#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

// The title's label, announced as a heading.
class EmptyStateTitle : public MgStyledLabel {
 public:
  using MgStyledLabel::MgStyledLabel;
};

// Qt asks the installed factories in turn, and null passes the object on to the next one. The
// title is recognised by C++ type through dynamic_cast, because EmptyStateTitle has no Q_OBJECT
// and so no class name of its own.
QAccessibleInterface* titleAccessible(const QString&, QObject* object) {
  if (auto* title = dynamic_cast<EmptyStateTitle*>(object)) {
    return new QAccessibleWidget(title, QAccessible::Heading, title->text());
  }
  return nullptr;
}

}  // namespace

MgEmptyState::MgEmptyState(QString title, std::optional<QString> message, QfIcons icon,
                           std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
  // A static local is initialised once per process, so only the first instance installs the
  // factory.
  static const bool installed = [] {
    QAccessible::installFactory(titleAccessible);
    return true;
  }();
  Q_UNUSED(installed);
  setObjectName(QStringLiteral("MgEmptyState"));

  // The column is centred in the whole area and never wider than 400 px with its padding.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget(this);
  // The limit includes the column's own margins, so the content gets at most 400 - 24 - 24 = 352
  // px.
  column->setMaximumWidth(kMaxWidth);
  column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  outer->addWidget(column, 0, Qt::AlignCenter);

  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(0);
  icon_ = new MgIconView(
      icon, 32, [](const QfPalette& p) { return p.secondaryText(); }, column);
  layout->addWidget(icon_, 0, Qt::AlignHCenter);
  layout->addSpacing(12);

  title_ = new EmptyStateTitle(
      std::move(title),
      [](const QWidget* place) { return QfTypography::style(place, 17, std::nullopt, 600); },
      column);
  title_->setAlignment(Qt::AlignHCenter);
  title_->setWordWrap(true);
  layout->addWidget(title_);

  // Presence decides, not content: an empty string that is present still gets its gap and label.
  if (message) {
    layout->addSpacing(8);
    message_ = new MgStyledLabel(
        std::move(*message),
        [](const QWidget* place) {
          return QfTypography::style(place, 14, QfPalette::of(place).secondaryText());
        },
        column);
    message_->setAlignment(Qt::AlignHCenter);
    message_->setWordWrap(true);
    layout->addWidget(message_);
  }

  if (!actions.empty()) {
    layout->addSpacing(16);
    actions_ = new QWidget(column);
    auto* row = new MgWrapLayout(8, Qt::AlignHCenter, actions_);
    for (QWidget* action : actions) row->addWidget(action);
    layout->addWidget(actions_);
  }
}

}  // namespace vellora::kit
