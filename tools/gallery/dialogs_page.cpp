/*
 * Builds the gallery page that shows chips, text fields, labelled rows and dialogs side by side in
 * fixed states. buildDialogsPage() stacks a heading and a section for each group; a section
 * function returns a widget without a parent, and the page's layout adopts it. Chips, switches and
 * links get empty handlers or none, so the page holds no state of its own. The dialogs are not
 * opened while the page is built: each DialogStage keeps a callback and runs it when first shown,
 * which puts the dialog inside that stage's own overlay root, so several can be open at once.
 */
#include "app/kit/mg/about_dialog.h"
#include "app/kit/mg/chip.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/labeled_row.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/mg/unsaved_changes_dialog.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/switch.h"
#include "app/kit/qf/typography.h"
#include "tools/gallery/dialog_stage.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

constexpr int kMargin = 24;

// The app logo's stand-in: a rounded accent square with the photo glyph.
class Logo : public QWidget {
 protected:
  // The square follows the widget's rect, while the glyph is drawn at 36 whatever the size. No
  // size is set in this class, so it has to come from whoever places the logo.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QfPalette& palette = QfPalette::of(this);
    // Without this the painter's default pen would draw a dark outline around the square.
    p.setPen(Qt::NoPen);
    p.setBrush(palette.accent().toQColor());
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    paintQfIcon(p, QRectF(rect()), QfIcons::image, 36, palette.onAccent(), this);
  }
};

// A 16-pixel kit icon in the icon colour.
class Glyph : public QWidget {
 public:
  explicit Glyph(QfIcons icon) : icon_(icon) { setFixedSize(16, 16); }

 protected:
  // The colour is looked up on each paint rather than stored, so a repaint is enough to pick up a
  // changed palette.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintQfIcon(p, QRectF(rect()), icon_, 16, QfPalette::iconColorOf(this), this);
  }

 private:
  QfIcons icon_;
};

// Drops the task of a dialog whose answer the gallery does not need. A QCoro task starts running
// when its coroutine is called, and destroying the Task object does not cancel it, so the dialog
// stays open with nobody waiting for the result.
void discard(QCoro::Task<bool>) {}

// The chips differ in which of their two callbacks are set: neither for the inert one, only the
// first for a plain clickable one, only the second for a removable one, and both for the last.
QWidget* chipsSection() {
  auto* section = new QWidget;
  auto* row = new QHBoxLayout(section);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new MgChip(QStringLiteral("Inert"), nullptr, nullptr));
  row->addWidget(new MgChip(
      QStringLiteral("Holidays"), [] {}, nullptr));
  auto* hovered = new MgChip(
      QStringLiteral("Hovered"), [] {}, nullptr);
  // Hover is faked by sending an enter event, so no pointer has to be over the chip. sendEvent()
  // delivers at once and does not take ownership, which is why the event can live on the stack;
  // postEvent() would need one on the heap.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(hovered, &enter);
  row->addWidget(hovered);
  auto* pressed = new MgChip(
      QStringLiteral("Pressed"), [] {}, nullptr);
  // Pressed and focused are forced as preview states instead of being caused by input. Only one
  // widget in a window can hold the real keyboard focus, and a real press would end on release.
  pressed->labelRegion()->setPreviewStates(MgState::pressed);
  row->addWidget(pressed);
  auto* focused = new MgChip(
      QStringLiteral("Focused"), [] {}, [] {});
  focused->labelRegion()->setPreviewStates(MgState::focused);
  row->addWidget(focused);
  row->addWidget(new MgChip(QStringLiteral("Removable"), nullptr, [] {}));
  row->addWidget(new MgChip(
      QStringLiteral("Family 2024"), [] {}, [] {}));
  // The stretch takes the spare width, so the chips are not spread across the page.
  row->addStretch(1);
  return section;
}

QWidget* fieldsSection() {
  auto* section = new QWidget;
  auto* grid = new QGridLayout(section);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  // Puts a caption in grid row 0 and its field below it in row 1. The top alignment keeps fields
  // of different heights on one upper edge. Adding to the grid also gives both widgets their
  // parent.
  const auto add = [&](int column, const QString& name, MgTextField* field) {
    grid->addWidget(caption(name), 0, column);
    field->setFixedWidth(240);
    grid->addWidget(field, 1, column, Qt::AlignTop);
  };
  // This config is used again for the disabled field below, so it must not be moved from here.
  MgTextField::Config hint;
  hint.hint = QStringLiteral("Album name");
  add(0, QStringLiteral("hint"), new MgTextField(hint));
  MgTextField::Config filled;
  auto* text = new MgTextField(filled);
  text->lineEdit()->setText(QStringLiteral("Summer in Lisbon"));
  add(1, QStringLiteral("text"), text);
  MgTextField::Config search;
  search.hint = QStringLiteral("Search");
  // The config carries raw pointers to widgets made without a parent. A widget can sit in only one
  // place, so unlike the hint config this one can serve a single field.
  search.prefixIcon = new Glyph(QfIcons::search);
  auto* clear = new MgIconButton(QfIcons::close, QStringLiteral("Clear"), [] {});
  clear->setButtonSize(20, 16);
  search.suffix = clear;
  add(2, QStringLiteral("prefix and suffix"), new MgTextField(search));
  MgTextField::Config error;
  // The error is fixed text from the config. Nothing on this page checks the address typed into
  // the field, so the message does not depend on the sample value.
  error.error = QStringLiteral("Type the e-mail address of this account to confirm.");
  error.inputType = MgTextField::InputType::emailAddress;
  auto* wrong = new MgTextField(error);
  wrong->lineEdit()->setText(QStringLiteral("ana@example"));
  add(3, QStringLiteral("error"), wrong);
  auto* disabled = new MgTextField(hint);
  disabled->setEnabled(false);
  add(4, QStringLiteral("disabled"), disabled);
  // The fields fill columns 0 to 4; the empty column 5 takes the spare width.
  grid->setColumnStretch(5, 1);
  return section;
}

QWidget* rowsSection() {
  auto* section = new QWidget;
  auto* row = new QHBoxLayout(section);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(32);
  // Builds the same two rows at both widths, to compare how they lay out with more and less room.
  // The width is fixed on each row, not on the column, so a new row needs its own setFixedWidth().
  for (const int width : {600, 400}) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(caption(QStringLiteral("MgLabeledRow at %1 px").arg(width)));
    auto* first =
        new MgLabeledRow(QStringLiteral("Start at login"),
                         QStringLiteral("Opens Vellora when you sign in to your computer."),
                         new QfSwitch(
                             true, [](bool) {}, QStringLiteral("Start at login")));
    first->setFixedWidth(width);
    column->addWidget(first);
    MgTextField::Config name;
    name.hint = QStringLiteral("Your name");
    // This row has no description, which shows the layout with the title alone.
    auto* second =
        new MgLabeledRow(QStringLiteral("Display name"), std::nullopt, new MgTextField(name));
    second->setFixedWidth(width);
    column->addWidget(second);
    column->addStretch(1);
    row->addLayout(column);
  }
  row->addStretch(1);
  return section;
}

// Captions go in rows 0 and 2, with the matching stages in rows 1 and 3. A stage has a fixed size,
// so a dialog that grows needs a larger QSize here.
QWidget* dialogsSection() {
  auto* section = new QWidget;
  auto* grid = new QGridLayout(section);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);

  grid->addWidget(caption(QStringLiteral("showConfirmDialog")), 0, 0);
  grid->addWidget(new DialogStage(QSize(520, 300),
                                  [](QWidget* opener) {
                                    discard(showConfirmDialog(
                                        opener, QStringLiteral("Move to Trash"),
                                        QStringLiteral("12 items will be moved to the Trash."),
                                        QStringLiteral("Move 12 items to the Trash?")));
                                  }),
                  1, 0);
  grid->addWidget(caption(QStringLiteral("MgUnsavedChangesDialog")), 0, 1);
  grid->addWidget(
      new DialogStage(QSize(520, 300),
                      [](QWidget* opener) { discard(MgUnsavedChangesDialog::ask(opener)); }),
      1, 1);

  grid->addWidget(caption(QStringLiteral("MgDialog, medium, with content and a disabled action")),
                  2, 0);
  grid->addWidget(
      new DialogStage(
          QSize(700, 440),
          [](QWidget* opener) {
            // The builder gets the route and passes it on to both the cancel action and the
            // dialog, tying them to the same open dialog. The content is made inside the builder
            // rather than captured, so each run makes its own widgets.
            openMgDialog(
                opener,
                [](MgDialogRoute& route) -> QWidget* {
                  auto* content = new QWidget;
                  auto* column = new QVBoxLayout(content);
                  column->setContentsMargins(0, 0, 0, 0);
                  column->setSpacing(8);
                  MgTextField::Config email;
                  email.hint = QStringLiteral("E-mail address");
                  email.error = QStringLiteral("This does not match your account.");
                  column->addWidget(new MgTextField(email));
                  auto* chips = new QHBoxLayout;
                  chips->setSpacing(8);
                  chips->addWidget(new MgChip(
                      QStringLiteral("Holidays"), [] {}, nullptr));
                  chips->addWidget(new MgChip(
                      QStringLiteral("Family"), [] {}, [] {}));
                  chips->addStretch(1);
                  column->addLayout(chips);
                  MgDialog::Config config;
                  config.title = QStringLiteral("Delete your account");
                  config.message = QStringLiteral(
                      "Your backups and shared albums will be deleted. Type your e-mail "
                      "address to confirm.");
                  config.content = content;
                  config.size = MgDialogSize::medium;
                  // The null callback is what makes the second action the disabled one named in
                  // the caption.
                  config.actions = {
                      {QStringLiteral("Cancel"), mgCancelAction(route)},
                      {QStringLiteral("Delete Account"), nullptr, MgButtonKind::primary, true},
                  };
                  // The config is moved into the dialog, so nothing may read it after this point.
                  return new MgDialog(std::move(config), route);
                },
                QfPalette::of(opener).modalBarrierColor());
          }),
      3, 0);
  grid->addWidget(caption(QStringLiteral("MgAboutDialog")), 2, 1);
  grid->addWidget(
      new DialogStage(QSize(520, 500),
                      [](QWidget* opener) {
                        openMgDialog(
                            opener,
                            [](MgDialogRoute& route) -> QWidget* {
                              MgAboutDialog::Config config;
                              config.logo = new Logo;
                              config.version = QStringLiteral("Version 1.4.2 (2026.12)");
                              config.description =
                                  QStringLiteral("Your photos and videos, at home.");
                              config.details = {QStringLiteral("Qt 6.4.2"),
                                                QStringLiteral("Library: 12,840 items")};
                              config.legal = QStringLiteral("© 2026 The Vellora makers");
                              config.links = {{QStringLiteral("Website"), [] {}},
                                              {QStringLiteral("Licences"), [] {}},
                                              {QStringLiteral("Report a Problem"), [] {}}};
                              return new MgAboutDialog(std::move(config), route);
                            },
                            QfPalette::of(opener).modalBarrierColor());
                      }),
      3, 1);
  // Column 2 is empty and takes the spare width, which keeps the two columns of stages together at
  // the left.
  grid->setColumnStretch(2, 1);
  return section;
}

}  // namespace

// Returns the page without a parent, so the caller has to place it in a widget tree or delete it.
QWidget* buildDialogsPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(12);
  column->addWidget(heading(QStringLiteral("Chips")));
  column->addWidget(chipsSection());
  column->addSpacing(8);
  column->addWidget(heading(QStringLiteral("Text fields")));
  column->addWidget(fieldsSection());
  column->addSpacing(8);
  column->addWidget(heading(QStringLiteral("Labelled rows")));
  column->addWidget(rowsSection());
  column->addSpacing(8);
  column->addWidget(heading(QStringLiteral("Dialogs")));
  column->addWidget(dialogsSection());
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
