#pragma once

#include "app/core/stream.h"
#include "app/kit/mg/menu_entries.h"
#include "app/views/data/album_list.h"
#include "app/views/sidebar/inline_name_editor.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;

namespace vellora::kit {
class MgSidebarItem;
}

namespace vellora::views {

// One album in the sidebar (key "sidebar-album-" and the album id). Its normal face is the
// kit's sidebar item: the album's name and icon, its item count as a badge from 1 and as the
// accessible description, selected while the album's section is shown, with the album's menu.
// While the shared editing value names this album, the row shows an InlineNameField instead.
//
// Renaming starts with F2 on the focused row or with a double click: two presses of the
// primary button alone, by a mouse, at most 400 ms apart (the first still selects, as a click
// does). The normal face takes grid tiles (added to the album) and other album rows (moved to
// this album's place), outlined in the accent colour while such a drag hovers; the row can
// itself be dragged at once, carrying an AlbumDragData.
//
// Holds the editing value, which must outlive it. UI thread only.
class SidebarAlbumRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kDoubleClickMs = 400;
  static constexpr double kDropBorderWidth = 2;
  static constexpr double kDropBorderRadius = 6;

  struct Config {
    AlbumSummary album{};
    bool selected = false;
    std::function<void()> onTap{};
    std::vector<kit::AppMenuEntry> menuItems{};
    EditingAlbum* editing = nullptr;  // required
    std::function<void(const QString& name)> onRename{};
    std::function<void(const QStringList& itemKeys)> onDropItems{};
    std::function<void(qint64 albumId)> onDropAlbum{};
  };

  explicit SidebarAlbumRow(Config config, QWidget* parent = nullptr);
  ~SidebarAlbumRow() override;

  const AlbumSummary& album() const { return config_.album; }
  // Shows the inline name field in this row (and the normal face in every other).
  void startEditing();
  // The normal face, or null while the name is edited.
  kit::MgSidebarItem* item() const { return item_; }
  // The inline name field, or null on the normal face.
  InlineNameField* nameField() const { return field_; }
  bool isDropHovered() const { return dropHovered_; }
  // Whether the row would take what `data` carries.
  bool accepts(const QMimeData* data) const;
  // What a drag of the row carries (the caller owns it), and the picture under the pointer.
  QMimeData* dragData() const;
  QPixmap dragPicture() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class DropOutline;

  void rebuild();
  void showItem();
  void showField();
  void notePress(quint64 timestampMs);
  void startDrag();
  void setDropHovered(bool hovered);
  QString itemCountText() const;

  Config config_;
  core::Subscription editingChanges_;
  kit::MgSidebarItem* item_ = nullptr;
  InlineNameField* field_ = nullptr;
  DropOutline* outline_ = nullptr;
  std::optional<quint64> lastPressMs_;
  std::optional<QPoint> dragFrom_;
  bool dragging_ = false;
  bool dropHovered_ = false;
};

}  // namespace vellora::views
