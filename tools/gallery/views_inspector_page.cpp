/*
 * Shows the inspector panel for one item, for several selected items, for a section and with
 * nothing set, followed by the library status bar. Two small fakes answer the panels' questions
 * about files and cloud state with fixed values, without reading a disk or a network. Each panel
 * is configured through one inputs object and then framed with a caption at a fixed size. The
 * dates and sizes are constants, so the sample data does not change from run to run.
 */
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/views/inspector/inspector_panel.h"
#include "app/views/inspector/library_status_bar.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellora::gallery {

namespace {

// Answers at once with a made-up item in a folder of "Pictures".
class SampleLibrary final : public views::InspectorLibrary {
 public:
  // Finishes without suspending and describes the same file for every key, echoing just the key.
  // The root id and the file name agree with the media entry built for the first panel.
  QCoro::Task<std::optional<views::LibraryItemInfo>> loadItemInfo(QString key) override {
    views::LibraryItemInfo info;
    info.key = key;
    info.rootId = QStringLiteral("root");
    info.rootName = QStringLiteral("Pictures");
    info.relativePath = QStringLiteral("2026/Lisbon trip/IMG_2041.HEIC");
    info.size = 3'482'113;
    info.tzOffsetMin = 60;
    info.available = true;
    co_return info;
  }
  // Widened before multiplying, so large selections do not overflow an int. Twelve keys give
  // 33,000,000, the figure that the status bar sample also uses.
  QCoro::Task<qint64> sizeOfKeys(QSet<QString> keys) override {
    co_return qint64(keys.size()) * 2'750'000;
  }
  QCoro::Task<qint64> sectionSize(std::optional<QString>) override { co_return 48'213'554'112; }
};

// Deleted from the backup on another device.
class SamplePresence final : public views::CloudPresenceSource {
 public:
  // Ignores the entry and always reports a queue record that is excluded with a reason, the case
  // behind the backup notice in the first panel.
  QCoro::Task<views::MediaCloudState> resolveCloudPresence(library::MediaEntry) override {
    views::MediaCloudState state;
    state.queueRecord =
        views::BackupQueueRecord{database::BackupItemState::excluded,
                                 QStringLiteral("deletedElsewhere"), QStringLiteral("cid")};
    co_return state;
  }
};

// The panels receive a bare pointer to this object. A function-local static is created at first
// use and outlives the pages, so the pointer stays valid while a panel is in use.
SampleLibrary& sampleLibrary() {
  static SampleLibrary library;
  return library;
}

SamplePresence& samplePresence() {
  static SamplePresence presence;
  return presence;
}

// Moves the panel from its first parent into the box and fixes its size, so a panel with more
// content than the height allows has to cope with that itself. The stretch keeps caption and panel
// at the top of a taller row.
QWidget* framed(QWidget* panel, const QString& text, int height) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(caption(text));
  panel->setFixedSize(300, height);
  column->addWidget(panel);
  column->addStretch(1);
  return box;
}

}  // namespace

QWidget* buildViewsInspectorPage() {
  auto* page = new QWidget;
  new l10n::LocalizationScope(page, l10n::appLocalizationDelegates(), l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  auto* column = new QVBoxLayout(page);
  column->setSpacing(16);
  auto* row = new QHBoxLayout;
  row->setSpacing(24);

  // A fixed "now", five days after the item was taken, so wording that depends on the distance
  // between the two does not drift with the real date.
  const QDateTime now(QDate(2026, 6, 17), QTime(15, 0));
  library::MediaEntry::Fields f;
  f.key = QStringLiteral("f:00000000000000000000000000000001");
  f.name = QStringLiteral("IMG_2041.HEIC");
  f.mime = QStringLiteral("image/heic");
  f.width = 4032;
  f.height = 3024;
  f.takenTime = QDateTime(QDate(2026, 6, 12), QTime(18, 42));
  f.rootId = QStringLiteral("root");
  views::InspectorInputs item;
  item.item = library::MediaEntry(f);
  // Holds the same key as the item, so the selection and the described item agree.
  item.selectedKeys = {f.key};
  item.referenceTime = now;
  item.library = &sampleLibrary();
  item.cloudPresenceSource = &samplePresence();
  item.revealItem = [](const library::MediaEntry&) {};
  item.openFolder = [](const QString&) {};
  item.keepInCloud = [](const QString&) {};
  item.albumsOf = [](const library::MediaEntry&) {
    return QList<views::InspectorAlbum>{{1, QStringLiteral("Lisbon 2026")},
                                        {2, QStringLiteral("Family")},
                                        {3, QStringLiteral("Best of the year")}};
  };
  item.openAlbum = [](qint64) {};
  auto* one = new views::InspectorPanel(page);
  one->setInputs(item);
  row->addWidget(framed(one, QStringLiteral("One item: rows, backup notice, albums"), 620));

  auto* side = new QVBoxLayout;
  views::InspectorInputs selection;
  selection.library = &sampleLibrary();
  // Adds the keys f:0 to f:11. They are distinct, which matters because the set would merge
  // duplicates and the size is worked out from its count.
  for (int i = 0; i < 12; ++i) selection.selectedKeys.insert(QStringLiteral("f:%1").arg(i));
  auto* many = new views::InspectorPanel(page);
  many->setInputs(selection);
  side->addWidget(framed(many, QStringLiteral("Twelve selected, with their size"), 90));
  // No keys are selected here, so the panel has just the section's title, count and size to
  // describe.
  views::InspectorInputs section;
  section.library = &sampleLibrary();
  section.sectionTitle = QStringLiteral("Timeline");
  section.sectionCount = 18'204;
  section.sectionSizeKnown = true;
  auto* summary = new views::InspectorPanel(page);
  summary->setInputs(section);
  side->addWidget(framed(summary, QStringLiteral("Nothing selected: the section"), 90));
  auto* empty = new views::InspectorPanel(page);
  // Default inputs: neither a selection nor a section title.
  empty->setInputs({});
  side->addWidget(framed(empty, QStringLiteral("An empty section"), 90));
  side->addStretch(1);
  row->addLayout(side);
  row->addStretch(1);
  // Until this call the boxes in the row and in the side column have no parent widget; attaching
  // the row to the page's column gives them one.
  column->addLayout(row);

  column->addWidget(
      caption(QStringLiteral("Status bar: selection with size, view count, thumbnails")));
  auto* bar = new views::LibraryStatusBar(page);
  views::StatusBarContent content;
  content.itemCount = 18'204;
  content.selectedCount = 12;
  // 12 items at 2,750,000 bytes each, in line with what the sample library answers for the twelve
  // selected keys.
  content.selectionBytes = 33'000'000;
  content.indexProgress.thumbsRunning = true;
  // About 23 % of the 18,204 thumbnails, so the progress is visibly under way and not near either
  // end.
  content.indexProgress.thumbsDone = 4'210;
  content.indexProgress.thumbsTotal = 18'204;
  bar->setContent(content);
  bar->setFixedWidth(720);
  column->addWidget(bar);
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
