#pragma once

#include "app/l10n/hour_format.h"
#include "app/library/media_entry.h"
#include "app/views/inspector/inspector_cloud.h"
#include "app/views/inspector/inspector_library.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace vellora::kit {
class MgStyledLabel;
}

namespace vellora::views {

// An album that holds the described item.
struct InspectorAlbum {
  qint64 id = 0;
  QString name;
};

// What the window (or the viewer's details pane) hands the inspector on every build. The
// library, the presence source and the size sources must outlive the panel's use of them.
struct InspectorInputs {
  std::optional<library::MediaEntry> item;  // the one item to describe
  QSet<QString> selectedKeys;               // one key when `item` is set
  QString sectionTitle;
  qint64 sectionCount = 0;              // once the section has loaded, else 0
  std::optional<QString> sectionScope;  // the folder key of a folder section
  bool sectionSizeKnown = false;        // the whole library or a folder, unfiltered
  QDateTime referenceTime;              // now, for relative dates
  l10n::TimeFormat hourFormat = l10n::TimeFormat::full;
  QSet<QString> unavailableRoots;  // root ids
  InspectorLibrary* library = nullptr;
  // Only while the cloud catalog is active and the section is not the Cloud Trash.
  CloudPresenceSource* cloudPresenceSource = nullptr;
  const CloudMediaRecords* cloudSizeSource = nullptr;   // the single item's size
  const CloudMediaRecords* cloudSizeForKeys = nullptr;  // the selection's; none in the viewer
  std::function<void(const library::MediaEntry&)> revealItem;
  std::function<void(const QString& folderKey)> openFolder;
  std::function<QList<InspectorAlbum>(const library::MediaEntry&)> albumsOf;
  std::function<void(qint64 albumId)> openAlbum;
  std::function<void(const QString& contentId)> keepInCloud;
};

// The panel that describes what the user looks at: with two or more selected keys their
// number and total size; with no item "Nothing selected." or a line about the section (with
// its size when known); with one item its rows (file, date, type, dimensions, size, duration,
// folder, where it is), a backup notice and its albums.
//
// Loads (item info, presence, selection total, section size) are kept per key between builds,
// so a build with unchanged inputs starts no query; a load that ends after its key changed is
// dropped. Reads its texts from its place (a localization scope must be above it). UI thread
// only.
class InspectorPanel : public QWidget {
  Q_OBJECT

 public:
  explicit InspectorPanel(QWidget* parent = nullptr);
  ~InspectorPanel() override;

  void setInputs(InspectorInputs inputs);
  const InspectorInputs& inputs() const { return inputs_; }

  // The summary line shown, or "" while the item's rows show.
  QString summaryText() const;
  // The rows shown (label, value), in order.
  QList<std::pair<QString, QString>> shownRows() const;
  // The content: the summary's frame, or the rows' scroll area.
  QWidget* content() const { return content_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void startLoads();
  void rebuild();
  QString selectionSummary() const;
  QString sectionSummary() const;
  void showSummary(const QString& text);
  void showItem();
  void placeContent(QWidget* content);

  QCoro::Task<> loadInfo(QString key, quint64 generation);
  QCoro::Task<> loadPresence(library::MediaEntry item, quint64 generation);
  QCoro::Task<> loadSelectionTotal(QSet<QString> keys, quint64 generation);
  QCoro::Task<> loadSectionSize(std::optional<QString> scope, quint64 generation);

  InspectorInputs inputs_;
  QPointer<QWidget> content_;
  QPointer<kit::MgStyledLabel> summary_;
  QString itemSignature_;

  // The item whose info was loaded, and the result once it came.
  std::optional<QString> infoKey_;
  std::optional<LibraryItemInfo> info_;
  quint64 infoGeneration_ = 0;
  // The item the presence load was made for, with the source it had.
  std::optional<library::MediaEntry> presenceItem_;
  CloudPresenceSource* presenceSource_ = nullptr;
  std::optional<MediaCloudState> presence_;
  quint64 presenceGeneration_ = 0;
  // The last multi-selection (count|first|last) and its total.
  QSet<QString> selectionSet_;
  QString selectionKey_;
  std::optional<qint64> selectionTotal_;
  quint64 selectionGeneration_ = 0;
  // The last section summary (scope|count) and its size.
  std::optional<QString> sectionKey_;
  std::optional<qint64> sectionSize_;
  quint64 sectionGeneration_ = 0;
};

}  // namespace vellora::views
