#pragma once

#include "app/core/value_notifier.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellora::kit {
class MgTextField;
}

namespace vellora::views {

// The album whose name is being edited in the sidebar, or none: one value shared by all album
// rows of a sidebar.
using EditingAlbum = core::ValueNotifier<std::optional<qint64>>;

// The commit step of an album's inline name field. Only the first commitOnce after the field
// appeared acts: it ends the editing (when this album is still the one edited) and, for a
// text, renames the album to the trimmed text unless that is its current name. None cancels.
// Any other name, the empty one included, goes to `onRename`, which validates it. Holds the
// editing value, which must outlive it. UI thread only.
class InlineNameEditor {
 public:
  InlineNameEditor(qint64 albumId, QString currentName, EditingAlbum& editing,
                   std::function<void(const QString&)> onRename);

  void commitOnce(const std::optional<QString>& text);
  void commit(const std::optional<QString>& text);
  bool isEditingCurrent() const;
  bool committed() const { return committed_; }
  const QString& currentName() const { return currentName_; }

 private:
  qint64 albumId_;
  QString currentName_;
  EditingAlbum& editing_;
  std::function<void(const QString&)> onRename_;
  bool committed_ = false;
};

// The album row's face while its name is edited: a one-line field (key "sidebar-album-field-"
// and the album id, placeholder "Album name") that starts with the whole name selected and
// takes the keyboard focus after its first frame. Return submits, Escape cancels, losing the
// focus submits; each through the editor's commitOnce, so only the first counts. The commit
// ends the editing, which makes the row replace this field: the row deletes it later, never
// inside its own event handlers.
class InlineNameField : public QWidget {
  Q_OBJECT

 public:
  InlineNameField(qint64 albumId, const QString& currentName, EditingAlbum& editing,
                  std::function<void(const QString&)> onRename, QWidget* parent = nullptr);

  kit::MgTextField* field() const { return field_; }
  InlineNameEditor& editor() { return editor_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  InlineNameEditor editor_;
  kit::MgTextField* field_;
  bool focusAsked_ = false;
};

}  // namespace vellora::views
