/*
 * Turns a WindowToolbarModel into a header bar inside a drag area. setModel() compares the new
 * model with the last one and either updates the existing widgets or makes the whole bar again. A
 * rebuild creates the controls without their changing parts and ends in updateInPlace(), so icons,
 * press handlers and selected states are set in one place for both paths. User input goes out
 * through the WindowToolbarActions callbacks, each of which may be empty.
 */
#include "app/shell/window/window_toolbar.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/inline_editable.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/window_drag_area.h"
#include "app/kit/mg/zoom_control.h"
#include "app/kit/qf/header_bar.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/shell/window/window_context_menus.h"
#include "app/views/section/section_title_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellora::shell {

namespace {

kit::QfTextStyle titleStyle(const QWidget* place) {
  return views::sectionTitleStyle(place).withEllipsis();
}

kit::QfTextStyle countStyle(const QWidget* place) {
  return kit::QfTypography::secondary12(place);
}

// Gives the tooltip or caption for a trailing control. A key without a case yields an empty
// string; the inspector toggle relies on this, since its tooltip depends on its state and is set
// in updateInPlace().
QString labelOf(const QString& key, const QWidget* place) {
  const auto texts = l10n::AppLocalizations::of(place);
  if (key == kAlbumMoreKey || key == kFolderMoreKey) return texts->moreOptions();
  if (key == kRestoreKey) return texts->restoreAction();
  if (key == kPurgeKey) return texts->deleteForever();
  if (key == kEmptyTrashKey) return texts->emptyTrash();
  if (key == kHiddenLockKey) return texts->lock();
  if (key == kFolderRevealKey) return revealLabel(place);
  if (key == kFolderRescanKey) return texts->rescan();
  if (key == kFilterKey) return texts->filter();
  return QString();
}

}  // namespace

// Leaves the toolbar empty at its fixed height: the bar is made by the first setModel().
WindowToolbar::WindowToolbar(kit::MgWindowControl* windowControl, WindowToolbarActions actions,
                             QWidget* parent)
    : QWidget(parent), windowControl_(windowControl), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("window-toolbar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setFixedHeight(kit::QfHeaderBar::kHeight);
}

WindowToolbar::~WindowToolbar() = default;

QWidget* WindowToolbar::control(const QString& key) const {
  // An unknown key and a widget that has since been deleted both give nullptr, because the hash
  // stores QPointers.
  return controls_.value(key).data();
}

bool WindowToolbar::startTitleEditor() {
  // The editor exists only while the bar was built from a model with albumTitle set.
  if (!albumEditor_) return false;
  albumEditor_->startEditing();
  return true;
}

void WindowToolbar::setModel(const WindowToolbarModel& model) {
  // built_ matters for the first call: a model equal to the default one would otherwise count as
  // unchanged and no bar would ever be made.
  if (built_ && model == model_) return;
  // These are the parts that decide which widgets exist. A title going from "Lisbon" to "Porto"
  // keeps them and is updated in place; an albumCount going from unset to "12" needs a label that
  // was not made, so the bar is rebuilt. A new field that adds or removes a widget must be
  // compared here too.
  const bool sameControls = built_ && model.leadingGap == model_.leadingGap &&
                            model.albumTitle == model_.albumTitle &&
                            model.albumCount.has_value() == model_.albumCount.has_value() && [&] {
                              if (model.trailing.size() != model_.trailing.size()) return false;
                              for (std::size_t i = 0; i < model.trailing.size(); ++i) {
                                // Keys are compared position by position, so the same controls in
                                // another order also cause a rebuild.
                                if (model.trailing[i].key != model_.trailing[i].key) return false;
                              }
                              return true;
                            }();
  // Stored only after the comparison with the old model, and before either branch, since both read
  // model_.
  model_ = model;
  if (sameControls) {
    updateInPlace();
  } else {
    rebuildBar();
  }
}

void WindowToolbar::rebuildBar() {
  built_ = true;
  // The old controls go with their drag area, which turns the QPointers to them null.
  // updateInPlace() depends on that to skip the kinds of title or zoom control that the new bar
  // does not have.
  delete area_;
  controls_.clear();
  const auto kitTexts = l10n::MarrowgateLocalizations::of(this);

  QList<QWidget*> leading;
  if (model_.leadingGap) {
    auto* gap = new QWidget;
    gap->setFixedWidth(72);
    leading << gap;
  }
  // The icon and the empty tooltip are placeholders until updateInPlace() sets them from
  // sidebarVisible. The shortcut does not depend on the model, so it is set once here.
  auto* sidebarToggle = new kit::MgIconButton(kit::QfIcons::panelLeft, QString(), [this] {
    if (actions_.toggleSidebar) actions_.toggleSidebar();
  });
  sidebarToggle->setObjectName(kSidebarToggleKey);
  sidebarToggle->setShortcut(kit::PlatformShortcut(Qt::Key_Backslash));
  controls_.insert(kSidebarToggleKey, sidebarToggle);
  leading << sidebarToggle;

  QWidget* title = nullptr;
  // An album's title is an editor with an optional count beside it, any other title a plain label.
  // Just one of albumEditor_ and title_ is set per build, and both forms are registered under
  // kSectionTitleKey.
  if (model_.albumTitle) {
    title = new QWidget;
    title->setObjectName(kSectionTitleKey);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    albumEditor_ = new kit::MgInlineEditable({.value = model_.title,
                                              .onSubmitted =
                                                  [this](const QString& name) {
                                                    if (actions_.renameAlbum)
                                                      actions_.renameAlbum(name);
                                                  },
                                              .textStyle = std::nullopt,
                                              .label = model_.title});
    row->addWidget(albumEditor_);
    if (model_.albumCount) {
      albumCount_ = new kit::MgStyledLabel(*model_.albumCount, countStyle);
      row->addWidget(albumCount_);
    }
    row->addStretch(1);
  } else {
    title_ = new kit::MgStyledLabel(model_.title, titleStyle);
    title_->setObjectName(kSectionTitleKey);
    title_->setAccessibleName(model_.title);
    title = title_;
  }
  controls_.insert(kSectionTitleKey, title);

  QList<QWidget*> trailing;
  // Each key must be unique in the bar: a second insert under the same key replaces the first in
  // controls_, and the earlier widget would then never be given its press handler.
  for (const ToolbarControl& entry : model_.trailing) {
    QWidget* made = nullptr;
    const QString key = entry.key;
    if (entry.kind == ToolbarControlKind::zoom) {
      const auto texts = l10n::AppLocalizations::of(this);
      zoom_ = new kit::MgZoomControl({
          .count = 5,
          .index = model_.zoomStep,
          .onChanged =
              [this](int step) {
                if (actions_.setZoomStep) actions_.setZoomStep(step);
              },
          .stepperLabel = texts->thumbnailSize(),
          .minusTooltip = texts->smallerThumbnails(),
          .minusShortcut = kit::PlatformShortcut(Qt::Key_Minus),
          .plusTooltip = texts->largerThumbnails(),
          .plusShortcut = kit::PlatformShortcut(Qt::Key_Equal),
      });
      made = zoom_;
    } else if (entry.kind == ToolbarControlKind::textButton) {
      // Made with an empty handler, as is the icon button below; updateInPlace() installs the real
      // one if the entry is enabled.
      auto* button = new kit::MgButton(labelOf(key, this), {}, kit::MgButtonKind::text);
      made = button;
    } else {
      auto* button = new kit::MgIconButton(entry.icon, labelOf(key, this), {});
      if (key == kFilterKey) {
        button->setShortcut(kit::PlatformShortcut(Qt::Key_F, /*shift=*/true));
      } else if (key == kInspectorToggleKey) {
        button->setShortcut(kit::PlatformShortcut(Qt::Key_I));
      }
      made = button;
    }
    made->setObjectName(key);
    controls_.insert(key, made);
    trailing << made;
  }
  Q_UNUSED(kitTexts);

  auto* bar = new kit::QfHeaderBar(title, leading, trailing);
  area_ = new kit::MgWindowDragArea(bar, windowControl_, nullptr, this);
  layout()->addWidget(area_);
  updateInPlace();
}

void WindowToolbar::updateInPlace() {
  const auto kitTexts = l10n::MarrowgateLocalizations::of(this);
  if (auto* toggle = qobject_cast<kit::MgIconButton*>(control(kSidebarToggleKey))) {
    toggle->setIcon(model_.sidebarVisible ? kit::QfIcons::panelLeftClose : kit::QfIcons::panelLeft);
    toggle->setTooltip(model_.sidebarVisible ? kitTexts->hideSidebar() : kitTexts->showSidebar());
    toggle->setSelected(model_.sidebarVisible);
  }
  if (title_) {
    title_->setText(model_.title);
    title_->setAccessibleName(model_.title);
  }
  if (albumEditor_) {
    // The current config is read back and only the texts are replaced, which keeps the onSubmitted
    // callback given at construction. The zoom control below is updated the same way.
    kit::MgInlineEditable::Config config = albumEditor_->config();
    config.value = model_.title;
    config.label = model_.title;
    albumEditor_->setConfig(config);
  }
  if (albumCount_ && model_.albumCount) albumCount_->setText(*model_.albumCount);
  if (zoom_) {
    kit::MgZoomControl::Config config = zoom_->config();
    config.index = model_.zoomStep;
    zoom_->setConfig(config);
  }
  for (const ToolbarControl& entry : model_.trailing) {
    QWidget* widget = control(entry.key);
    const QString key = entry.key;
    // Stays empty for a disabled entry, and setting it below then replaces the handler left from
    // an earlier, enabled state.
    std::function<void()> press;
    if (entry.enabled) {
      // The handler stays with the button, so it holds a QPointer: pressed() would receive null,
      // not a dangling pointer, if the widget were gone.
      QPointer<QWidget> source = widget;
      press = [this, key, source] {
        if (actions_.pressed) actions_.pressed(key, source.data());
      };
    }
    // The zoom control matches neither cast and is passed over here, having been updated above.
    if (auto* icon = qobject_cast<kit::MgIconButton*>(widget)) {
      icon->setIcon(entry.icon);
      icon->setOnPress(std::move(press));
      icon->setSelected(entry.active);
      if (key == kInspectorToggleKey) {
        icon->setTooltip(entry.active ? kitTexts->hidePanel() : kitTexts->showPanel());
      }
    } else if (auto* button = qobject_cast<kit::MgButton*>(widget)) {
      button->setOnPress(std::move(press));
    }
  }
}

}  // namespace vellora::shell
